/*
 * An exception that carries one case and nothing else, telling which wrapping or unwrapping key
 * was absent; callers branch on kind(), while what() serves for text.
 */
#pragma once
#include <cstddef>
#include <exception>
#include <functional>

namespace zuno {

class MediaCryptoServiceError : public std::exception {
public:
    enum class Case { missingOwnerWrappingKey, missingMomentWrappingKey, missingProcessorWrappingKey, missingPrivateUnwrapKey };

    explicit MediaCryptoServiceError(Case c) : case_(c) {}
    Case kind() const noexcept { return case_; }
    const char* what() const noexcept override;
    friend bool operator==(const MediaCryptoServiceError& a, const MediaCryptoServiceError& b) {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

} // namespace zuno

// Hashes the case alone, the same value equality compares, so equal errors hash alike.
template <>
struct std::hash<zuno::MediaCryptoServiceError> {
    std::size_t operator()(const zuno::MediaCryptoServiceError& e) const noexcept {
        return std::hash<int>{}(static_cast<int>(e.kind()));
    }
};

#pragma once
#include <cstddef>
#include <exception>
#include <functional>

namespace zuno {

// Error type of the general crypto utilities. Nothing throws it today; cipher failures surface
// as the platform's CryptoError.
class ZunoCryptoError : public std::exception {
public:
    enum class Case { cryptoKitUnavailable, invalidCiphertext };

    explicit ZunoCryptoError(Case c) : case_(c) {}
    Case kind() const noexcept { return case_; }
    const char* what() const noexcept override {
        return case_ == Case::cryptoKitUnavailable ? "ZunoCryptoError.cryptoKitUnavailable"
                                                   : "ZunoCryptoError.invalidCiphertext";
    }
    friend bool operator==(const ZunoCryptoError& a, const ZunoCryptoError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

} // namespace zuno

template <>
struct std::hash<zuno::ZunoCryptoError> {
    std::size_t operator()(const zuno::ZunoCryptoError& e) const noexcept {
        return std::hash<int>{}(static_cast<int>(e.kind()));
    }
};

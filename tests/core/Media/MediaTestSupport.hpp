/*
 * Small helpers for the media tests: repeatable test data, whole-file reading and writing, and a
 * way to compare thrown errors as values. A test passes a call to thrownBy and compares the result
 * with what fileError or cryptoError builds; the stream operator makes a mismatch readable.
 */
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/Media/MediaFileError.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno::test {

// Deterministic, non-repeating bytes, so a misplaced chunk never decrypts to the same plaintext.
inline Bytes patternBytes(std::size_t n, std::uint32_t seed = 1) {
    Bytes out(n);
    // The + 1 keeps seed 0 from giving a zero state, which the xorshift steps below could never
    // leave.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

inline void writeFile(const std::filesystem::path& p, ByteView data) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened reads as empty.
inline Bytes readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The error a call threw, as one comparable value: which type and which code.
struct ThrownError {
    // The helpers below set exactly one of the two members, so a file error never equals a crypto
    // error, even with the same code number.
    std::optional<MediaFileError::Code> file;
    std::optional<CryptoError::Code> crypto;
    bool operator==(const ThrownError&) const = default;
};
inline ThrownError fileError(MediaFileError::Code c) { return {c, std::nullopt}; }
inline ThrownError cryptoError(CryptoError::Code c) { return {std::nullopt, c}; }

// Exceptions of other types pass through to the test; nullopt means that nothing was thrown.
template <class F>
std::optional<ThrownError> thrownBy(F&& f) {
    try {
        f();
    } catch (const MediaFileError& e) {
        return fileError(e.code());
    } catch (const CryptoError& e) {
        return cryptoError(e.code());
    }
    return std::nullopt;
}

inline std::ostream& operator<<(std::ostream& os, const ThrownError& e) {
    if (e.file) return os << "MediaFileError(" << static_cast<int>(*e.file) << ")";
    if (e.crypto) return os << "CryptoError(" << static_cast<int>(*e.crypto) << ")";
    return os << "none";
}

} // namespace zuno::test

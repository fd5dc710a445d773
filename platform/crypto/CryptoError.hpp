#pragma once
#include <exception>

namespace zuno {

// Failure of a platform crypto primitive. Carries no key material and no input bytes.
class CryptoError : public std::exception {
public:
    enum class Code {
        invalidKeySize,        // a key of the wrong length for the algorithm
        invalidNonceSize,      // a nonce of the wrong length for the algorithm
        invalidKey,            // key bytes the algorithm refuses
        authenticationFailure, // a sealed value is too short, malformed or its tag does not verify
        randomFailure,         // the secure random source failed
        internal,              // the library failed for another reason
    };

    explicit CryptoError(Code code) : code_(code) {}
    Code code() const noexcept { return code_; }
    const char* what() const noexcept override;

    friend bool operator==(const CryptoError& a, const CryptoError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

} // namespace zuno

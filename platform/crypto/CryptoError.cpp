/*
 * Names each error code with a string literal, so what() allocates nothing and its text outlives
 * the exception.
 */
#include "platform/crypto/CryptoError.hpp"

namespace zuno {

const char* CryptoError::what() const noexcept {
    switch (code_) {
    case Code::invalidKeySize: return "CryptoError.invalidKeySize";
    case Code::invalidNonceSize: return "CryptoError.invalidNonceSize";
    case Code::invalidKey: return "CryptoError.invalidKey";
    case Code::authenticationFailure: return "CryptoError.authenticationFailure";
    case Code::randomFailure: return "CryptoError.randomFailure";
    case Code::internal: return "CryptoError.internal";
    }
    // Reached only when the value is none of the named codes.
    return "CryptoError";
}

} // namespace zuno

/*
 * Maps each case to a string literal, so what() allocates nothing and can be noexcept; the Argon2
 * code is not in the text.
 */
#include "core/Crypto/E2ECryptoError.hpp"

namespace zuno {

const char* E2ECryptoError::what() const noexcept {
    switch (case_) {
    case Case::argon2Failed: return "E2ECryptoError.argon2Failed";
    case Case::invalidKeySize: return "E2ECryptoError.invalidKeySize";
    case Case::invalidWrappedKeySize: return "E2ECryptoError.invalidWrappedKeySize";
    case Case::decryptionFailed: return "E2ECryptoError.decryptionFailed";
    case Case::keyAgreementFailed: return "E2ECryptoError.keyAgreementFailed";
    }
    // Reached only by a value outside the enum.
    return "E2ECryptoError";
}

} // namespace zuno

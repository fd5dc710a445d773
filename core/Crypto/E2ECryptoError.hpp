/*
 * Gives the end-to-end functions one exception type whose kind() tells the failures apart. The
 * constructor is private and the factories fix the case, so a code other than 0 comes only with
 * argon2Failed.
 */
#pragma once
#include <cstdint>
#include <exception>

namespace zuno {

// Typed failure of the end-to-end functions. Carries no key material.
class E2ECryptoError : public std::exception {
public:
    // A new case needs a factory here and its own text in what(), which otherwise falls through to
    // the bare class name.
    enum class Case { argon2Failed, invalidKeySize, invalidWrappedKeySize, decryptionFailed, keyAgreementFailed };

    // E2ECrypto passes the library's result here when it is not 0.
    static E2ECryptoError argon2Failed(std::int32_t code) { return E2ECryptoError(Case::argon2Failed, code); }
    static E2ECryptoError invalidKeySize() { return E2ECryptoError(Case::invalidKeySize); }
    static E2ECryptoError invalidWrappedKeySize() { return E2ECryptoError(Case::invalidWrappedKeySize); }
    static E2ECryptoError decryptionFailed() { return E2ECryptoError(Case::decryptionFailed); }
    static E2ECryptoError keyAgreementFailed() { return E2ECryptoError(Case::keyAgreementFailed); }

    Case kind() const noexcept { return case_; }
    // The Argon2 library's result code; 0 for every other case.
    std::int32_t argon2Code() const noexcept { return code_; }
    const char* what() const noexcept override;

private:
    explicit E2ECryptoError(Case c, std::int32_t code = 0) : case_(c), code_(code) {}
    Case case_;
    std::int32_t code_;
};

} // namespace zuno

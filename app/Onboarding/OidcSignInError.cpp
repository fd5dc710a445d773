/*
 * Gives each sign-in error code a fixed text. The texts are literals, so the pointer stays valid
 * after the error object is gone.
 */
#include "app/Onboarding/OidcSignInError.hpp"

namespace zuno {

const char* OidcSignInError::what() const noexcept {
    switch (code_) {
    case cancelled: return "sign-in cancelled";
    case refused: return "sign-in refused by the provider";
    case invalidCallback: return "sign-in callback without a valid code";
    case tokenRequestFailed: return "sign-in token request failed";
    case insecureEndpoint: return "sign-in endpoint is not secure";
    case network: return "sign-in provider unreachable";
    case invalidIdToken: return "sign-in ID token is not of this sign-in";
    }
    // Reached only by a value that is none of the listed codes.
    return "sign-in failed";
}

} // namespace zuno

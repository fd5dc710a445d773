#pragma once
#include <string_view>

#include "app/Onboarding/DomainError.hpp"

namespace zuno {

// A failure of the browser sign-in at an outside provider, before any account call.
class OidcSignInError : public DomainError {
public:
    enum Code : long {
        cancelled = -5,          // the user declined at the provider or closed the sign-in
        refused = 1,             // the provider answered with an error of its own
        invalidCallback = 2,     // the browser came back without a code or with a foreign state
        tokenRequestFailed = 3,  // the token endpoint refused the code or answered unreadably
        insecureEndpoint = 4,    // an endpoint that is neither https nor on this machine
        network = 5,             // the token endpoint could not be reached
        invalidIdToken = 6,      // the ID token is not of this sign-in (its nonce is missing or another's)
    };

    explicit OidcSignInError(Code code) : code_(code) {}
    std::string_view domain() const noexcept override { return "Zunora.OidcSignInError"; }
    long code() const noexcept override { return code_; }
    Code value() const noexcept { return code_; }
    const char* what() const noexcept override;

private:
    Code code_;
};

} // namespace zuno

#pragma once
#include "app/Onboarding/OidcProviderConfiguration.hpp"

namespace zuno {

// The two outside providers' settings. Nothing is built in: each value comes from the
// environment ("ZUNO_GOOGLE_CLIENT_ID", "ZUNO_GOOGLE_AUTHORIZATION_URL", "ZUNO_GOOGLE_TOKEN_URL"
// and the same with "APPLE"); a provider with a value missing is not configured.
struct IdentityProviderSettings {
    IdentityProviderSettings() = delete;

    static OidcProviderConfiguration google();
    static OidcProviderConfiguration apple();
    // Whether every value is there and the client id is not a placeholder ("YOUR_...").
    static bool isComplete(const OidcProviderConfiguration& provider);
};

} // namespace zuno

/*
 * Reads each provider's client id and endpoints from environment variables whose names share a
 * prefix, and judges whether they suffice for a sign-in. The values are read again on each call,
 * and nothing is cached.
 */
#include "app/Onboarding/IdentityProviderSettings.hpp"

#include <string>

#include "platform/foundation/ProcessInfo.hpp"

namespace zuno {

namespace {

// An unset variable and an empty one both come out as "", which isComplete rejects.
std::string setting(const std::string& name) { return processInfo::environment(name).value_or(""); }

OidcProviderConfiguration fromEnvironment(const std::string& prefix, std::string scope) {
    OidcProviderConfiguration c;
    c.clientID = setting(prefix + "_CLIENT_ID");
    c.authorizationEndpoint = setting(prefix + "_AUTHORIZATION_URL");
    c.tokenEndpoint = setting(prefix + "_TOKEN_URL");
    c.scope = std::move(scope);
    return c;
}

} // namespace

OidcProviderConfiguration IdentityProviderSettings::google() {
    return fromEnvironment("ZUNO_GOOGLE", "openid email profile");
}

OidcProviderConfiguration IdentityProviderSettings::apple() { return fromEnvironment("ZUNO_APPLE", "openid email name"); }

// The scope isn't tested, since it is fixed in the code above rather than read from the
// environment.
bool IdentityProviderSettings::isComplete(const OidcProviderConfiguration& provider) {
    // A build's placeholder ("YOUR_CLIENT_ID") is no client of any provider.
    return !provider.clientID.empty() && !provider.clientID.starts_with("YOUR_") &&
           !provider.authorizationEndpoint.empty() && !provider.tokenEndpoint.empty();
}

} // namespace zuno

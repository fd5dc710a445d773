#pragma once
#include <string>

namespace zuno {

// Where and as whom the app signs in at an outside OpenID Connect provider.
struct OidcProviderConfiguration {
    std::string clientID;
    std::string authorizationEndpoint;
    std::string tokenEndpoint;
    std::string scope = "openid email profile";

    bool operator==(const OidcProviderConfiguration&) const = default;
};

} // namespace zuno

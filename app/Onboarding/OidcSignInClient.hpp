#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/Onboarding/OidcProviderConfiguration.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/ui/WebAuthentication.hpp"

namespace zuno {

// The sign-in client of an outside OpenID Connect provider: one authorization-code sign-in
// with PKCE (S256), a random state and a random nonce through the user's browser, the browser
// sent back to a loopback address, then the code exchanged at the token endpoint for the ID
// token, which must carry this sign-in's nonce. Endpoints must be https, or http on this
// machine. Nothing of the exchange is logged.
class OidcSignInClient {
public:
    using Fetch = std::function<Task<HttpResponse>(HttpRequest)>;

    explicit OidcSignInClient(Fetch fetch = {});

    // The installed configuration; none until one is installed.
    std::optional<OidcProviderConfiguration> configuration;

    // The ID token of the signed-in user, or none when the provider gave none or an empty one.
    // Fails with OidcSignInError, or with the presenter's WebAuthenticationUnavailable.
    Task<std::optional<std::string>> signIn(ui::WebAuthenticationPresenter& presenter) const;

    // The process-wide client of the Google sign-in.
    static OidcSignInClient& sharedGoogle();

    // Pieces of the exchange.
    static std::string base64URL(ByteView bytes);
    static std::string codeChallenge(std::string_view verifier);
    static std::string authorizationURL(const OidcProviderConfiguration& provider, std::string_view redirectURI,
                                        std::string_view state, std::string_view challenge, std::string_view nonce);
    // http is allowed only for a loopback host.
    static bool isAcceptableEndpoint(std::string_view url);

private:
    Fetch fetch_;
};

} // namespace zuno

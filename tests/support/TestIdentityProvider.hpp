#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/Asio.hpp"
#include "tests/support/FakeServer.hpp"

namespace zuno::test {

struct FakeAccountState;

// An OpenID Connect provider for tests and the development server, under "/oidc/<name>/" of a
// fake server: the authorization endpoint (a sign-in page with the user's e-mail and name, and
// its approve and deny answers, which send the browser back with a code or "access_denied"),
// the token endpoint (authorization code with PKCE S256, answered with a signed ID token) and
// the keys endpoint (the Ed25519 key as a JWK set). Redirects go only to loopback http addresses.
class TestIdentityProvider {
public:
    struct Identity {
        std::string subject;
        std::string email;
        std::string name;
        bool operator==(const Identity&) const = default;
    };

    TestIdentityProvider(FakeServer& server, std::string name, std::string clientID,
                         std::chrono::seconds codeLifetime = std::chrono::seconds(120));
    ~TestIdentityProvider();
    TestIdentityProvider(const TestIdentityProvider&) = delete;
    TestIdentityProvider& operator=(const TestIdentityProvider&) = delete;

    const std::string& name() const;
    const std::string& clientID() const;
    std::string issuer() const;
    std::string authorizationEndpoint() const;
    std::string tokenEndpoint() const;
    std::string keysEndpoint() const;

    // An ID token of this provider for its own client, as the token endpoint issues them.
    std::string issueIdToken(const std::string& email, const std::string& name) const;
    // The identity of an ID token this provider issued for its client and that has not expired.
    std::optional<Identity> verify(std::string_view idToken) const;
    // The account server believes this provider's ID tokens from now on.
    void trustIn(FakeAccountState& accounts) const;

    // Plays the user's browser: opens the authorization address, signs in as `email` (or
    // declines) and returns where the provider sent the browser back. Throws on a refused page.
    Task<std::string> completeInBrowser(std::string authorizationURL, std::string email, std::string displayName,
                                        bool approve = true) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace zuno::test

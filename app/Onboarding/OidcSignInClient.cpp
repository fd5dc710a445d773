/*
 * Runs one authorization-code sign-in: signIn builds the browser address, waits for the
 * presenter's callback, checks it and trades the code for an ID token through fetch_. The
 * verifier, state and nonce are locals made anew in each call, so the client keeps nothing of one
 * sign-in for the next. The order counts: the state is compared before the callback's error or
 * code is read, and the nonce before the token is returned.
 */
#include "app/Onboarding/OidcSignInClient.hpp"

#include <exception>
#include <stdexcept>

#include "app/Onboarding/OidcSignInError.hpp"
#include "app/Onboarding/OidcTokenResponse.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/FormEncoding.hpp"
#include "platform/net/Endpoint.hpp"
#include "platform/net/NetError.hpp"

namespace zuno {

namespace {

// The fields of the address the browser was sent back to.
form::Fields callbackFields(std::string_view callback) {
    // Only the part between the first '?' and a following '#' is decoded: "/cb?code=a&state=b#x"
    // gives code and state. No '?' or an undecodable query gives no fields, and signIn then fails
    // on the missing state.
    const auto mark = callback.find('?');
    if (mark == std::string_view::npos) return {};
    auto query = callback.substr(mark + 1);
    query = query.substr(0, query.find('#'));
    return form::decode(query).value_or(form::Fields{});
}

} // namespace

OidcSignInClient::OidcSignInClient(Fetch fetch) : fetch_(std::move(fetch)) {
    // Calling an empty std::function throws, so a client built without a fetch sends through
    // performHttp.
    if (!fetch_) fetch_ = [](HttpRequest r) { return performHttp(std::move(r)); };
}

OidcSignInClient& OidcSignInClient::sharedGoogle() {
    // Built on first use, and once even if several threads arrive together.
    static OidcSignInClient client;
    return client;
}

std::string OidcSignInClient::base64URL(ByteView bytes) { return crypto::base64URLEncode(bytes); }

std::string OidcSignInClient::codeChallenge(std::string_view verifier) {
    // The hash runs over the verifier's text, not the random bytes behind it, because the token
    // endpoint repeats it on the code_verifier it receives.
    const auto digest = crypto::sha256(ByteView(reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size()));
    return base64URL(ByteView(digest.data(), digest.size()));
}

std::string OidcSignInClient::authorizationURL(const OidcProviderConfiguration& provider, std::string_view redirectURI,
                                               std::string_view state, std::string_view challenge,
                                               std::string_view nonce) {
    const auto& base = provider.authorizationEndpoint;
    // An endpoint with a query of its own is continued: "/auth?x=1" is followed by '&', "/auth" by
    // '?'.
    const char joiner = base.find('?') == std::string::npos ? '?' : '&';
    return base + joiner +
           form::encode({{"response_type", "code"},
                         {"client_id", provider.clientID},
                         {"redirect_uri", std::string(redirectURI)},
                         {"scope", provider.scope},
                         {"state", std::string(state)},
                         {"nonce", std::string(nonce)},
                         {"code_challenge", std::string(challenge)},
                         {"code_challenge_method", "S256"}});
}

bool OidcSignInClient::isAcceptableEndpoint(std::string_view url) {
    try {
        const auto endpoint = Endpoint::parse(url);
        return endpoint.tls || endpoint.isLoopback();
    } catch (const NetError&) {
        // Text that does not parse is simply not acceptable, so callers need no handler for
        // NetError.
        return false;
    }
}

Task<std::optional<std::string>> OidcSignInClient::signIn(ui::WebAuthenticationPresenter& presenter) const {
    // Copied before the first co_await, so a configuration installed while the browser is open
    // cannot mix two providers in one sign-in.
    const auto provider = configuration.value_or(OidcProviderConfiguration{});
    if (!isAcceptableEndpoint(provider.authorizationEndpoint) || !isAcceptableEndpoint(provider.tokenEndpoint))
        throw OidcSignInError(OidcSignInError::insecureEndpoint);

    // 32 bytes give at least 43 Base64URL characters, the shortest verifier PKCE allows.
    const auto verifier = base64URL(crypto::randomBytes(32));
    const auto state = base64URL(crypto::randomBytes(16));
    // The ID token names the sign-in it was made for: one minted for another cannot be slipped in.
    const auto nonce = base64URL(crypto::randomBytes(16));
    // Read once and used twice, as the token request must repeat the redirect_uri of the
    // authorization request.
    const auto redirectURI = presenter.redirectURI();

    std::string callback;
    try {
        callback = co_await presenter.authenticate(
            authorizationURL(provider, redirectURI, state, codeChallenge(verifier), nonce), state);
    } catch (const ui::WebAuthenticationCancelled&) {
        throw OidcSignInError(OidcSignInError::cancelled);
    }

    const auto fields = callbackFields(callback);
    // A missing state also differs from the expected one and fails here.
    if (form::value(fields, "state") != state) throw OidcSignInError(OidcSignInError::invalidCallback);
    if (auto error = form::value(fields, "error"))
        throw OidcSignInError(*error == "access_denied" ? OidcSignInError::cancelled : OidcSignInError::refused);
    const auto code = form::value(fields, "code");
    if (!code || code->empty()) throw OidcSignInError(OidcSignInError::invalidCallback);

    HttpRequest request;
    request.method = "POST";
    request.url = provider.tokenEndpoint;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    // The browser address carried only the verifier's hash; sending the verifier itself ties this
    // request to that one.
    request.body = bytesOf(form::encode({{"grant_type", "authorization_code"},
                                         {"code", *code},
                                         {"redirect_uri", redirectURI},
                                         {"client_id", provider.clientID},
                                         {"code_verifier", verifier}}));
    HttpResponse response;
    try {
        // Only NetError is translated; other exceptions from fetch_ reach the caller as they are.
        response = co_await fetch_(std::move(request));
    } catch (const NetError&) {
        throw OidcSignInError(OidcSignInError::network);
    }
    if (response.status != 200) throw OidcSignInError(OidcSignInError::tokenRequestFailed);
    std::optional<std::string> idToken;
    try {
        idToken = OidcTokenResponse::decode(stringOf(response.body)).idToken;
    } catch (const std::invalid_argument&) {
        throw OidcSignInError(OidcSignInError::tokenRequestFailed);
    }
    if (!idToken || idToken->empty()) co_return std::nullopt;
    // A token whose nonce cannot be read gives none, which differs from the expected nonce and is
    // rejected too.
    if (OidcTokenResponse::idTokenNonce(*idToken) != nonce) throw OidcSignInError(OidcSignInError::invalidIdToken);
    co_return idToken;
}

} // namespace zuno

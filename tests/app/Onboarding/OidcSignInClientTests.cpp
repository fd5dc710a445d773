/*
 * Runs the OpenID Connect sign-in against a provider scripted in memory, and checks token reading
 * and the loopback callback on their own. In a sign-in the client opens an authorization address
 * in the scripted browser, gets a callback address back, and posts the code to a token endpoint
 * whose answer the test chooses. The provider records the addresses, states and requests, so tests
 * can compare what was sent in one step with what was sent in another. A test sets the callback,
 * and if needed the reply, before signing in; both stay in force until replaced.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/Onboarding/OidcSignInClient.hpp"
#include "app/Onboarding/OidcSignInError.hpp"
#include "app/Onboarding/OidcTokenResponse.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/foundation/FormEncoding.hpp"
#include "platform/net/NetError.hpp"
#include "tests/app/Onboarding/OnboardingFixture.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno::test {
namespace {

// An ID token with these claims; its header and signature are not the app's to read.
std::string idTokenWith(const nlohmann::json& claims) {
    return "eyJhbGciOiJFZERTQSJ9." + crypto::base64URLEncode(bytesOf(claims.dump())) + ".c2lnbmF0dXJl";
}

// A provider scripted in the test: the browser comes back with what `callback` makes of the
// state, and the token endpoint answers `reply`, by default with an ID token for the nonce the
// sign-in sent.
struct ScriptedProvider {
    std::function<std::string(const std::string& state)> callback;
    // When set, this replaces the generated answer for every later token request, including those
    // of new clients made by the same provider.
    std::optional<HttpResponse> reply;
    std::vector<HttpRequest> tokenRequests;
    std::shared_ptr<ScriptedBrowser> browser = std::make_shared<ScriptedBrowser>();

    std::string nonceSent() const {
        // Reads the latest address opened, so after a second sign-in it gives the newer nonce. At
        // least one address must have been opened before.
        const auto& url = browser->opened.back();
        return form::value(*form::decode(url.substr(url.find('?') + 1)), "nonce").value_or("");
    }
    std::string expectedToken() const { return idTokenWith({{"sub", "s-1"}, {"nonce", nonceSent()}}); }

    // Both handlers capture this provider, so it has to outlive the client and stay where it is.
    // The call also installs the browser's user handler, replacing whatever a test had put there.
    OidcSignInClient client() {
        browser->user = [this](std::string) -> Task<std::string> { co_return callback(browser->states.back()); };
        OidcSignInClient c([this](HttpRequest r) -> Task<HttpResponse> {
            // Recorded before any answer is chosen, so requests that end in an error are counted
            // too.
            tokenRequests.push_back(r);
            if (reply) co_return *reply;
            // The token is built when the request arrives. By then the browser has been opened, so
            // the nonce is the one of the sign-in under way.
            co_return HttpResponse{200, {}, bytesOf(nlohmann::json{{"id_token", expectedToken()}}.dump())};
        });
        // The authorization endpoint already has a query, so the client must add its parameters
        // with '&' and not with a second '?'.
        c.configuration = OidcProviderConfiguration{"app-1", "https://id.example.com/authorize?prompt=login",
                                                    "https://id.example.com/token", "openid email"};
        return c;
    }
    std::optional<std::string> signIn() {
        auto c = client();
        return runTask(c.signIn(*browser));
    }
};

// Gives 0 when the sign-in throws nothing. Exceptions of other types are not caught and reach the
// test.
long failureCode(ScriptedProvider& p) {
    try {
        p.signIn();
    } catch (const OidcSignInError& e) {
        return e.code();
    }
    return 0;
}

TEST(OidcSignInClient, PkceChallengeIsTheUnpaddedBase64UrlOfTheVerifiersSha256) {
    EXPECT_EQ(OidcSignInClient::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // The bits of fb ff split into 62, 63 and, padded with two zero bits, 60. The URL alphabet
    // writes these as '-', '_' and '8', and the trailing '=' is left off.
    EXPECT_EQ(OidcSignInClient::base64URL(Bytes{0xfb, 0xff}), "-_8");
}

TEST(OidcSignInClient, EndpointsMustBeHttpsOrOnThisMachine) {
    struct Case {
        const char* url;
        bool acceptable;
    };
    // Plain http is accepted for this machine alone, and the whole host has to match:
    // 127.0.0.1.example.com starts like the loopback address but is another host. Being local does
    // not help other schemes such as ftp.
    for (const Case& c : {Case{"https://id.example.com/authorize", true}, Case{"http://127.0.0.1:18090/oidc/a", true},
                          Case{"http://localhost:1/x", true}, Case{"http://id.example.com/authorize", false},
                          Case{"http://127.0.0.1.example.com/x", false}, Case{"ftp://127.0.0.1/x", false},
                          Case{"", false}})
        EXPECT_EQ(OidcSignInClient::isAcceptableEndpoint(c.url), c.acceptable) << c.url;

    ScriptedProvider p;
    auto c = p.client();
    // The authorization endpoint stays on https, so the error must come from the token endpoint,
    // and it must come before the browser is opened, as the last check shows.
    c.configuration->tokenEndpoint = "http://id.example.com/token";
    try {
        runTask(c.signIn(*p.browser));
        ADD_FAILURE() << "an insecure token endpoint was used";
    } catch (const OidcSignInError& e) {
        EXPECT_EQ(e.code(), OidcSignInError::insecureEndpoint);
    }
    EXPECT_TRUE(p.browser->opened.empty());
}

TEST(OidcSignInClient, ExchangesTheCodeWithTheVerifierOfTheChallengeSent) {
    ScriptedProvider p;
    // The code is sent as "c%2B1" and must be posted as "c+1". It has to be decoded once here and
    // encoded again for the form, where a bare plus would mean a space.
    p.callback = [&](const std::string& state) {
        return p.browser->redirectURI() + "?code=c%2B1&state=" + form::percentEncode(state);
    };
    const auto token = p.signIn();
    EXPECT_EQ(token, p.expectedToken());

    const auto& opened = p.browser->opened.at(0);
    ASSERT_TRUE(opened.starts_with("https://id.example.com/authorize?prompt=login&response_type=code&"));
    const auto query = *form::decode(opened.substr(opened.find('?') + 1));
    EXPECT_EQ(form::value(query, "client_id"), "app-1");
    EXPECT_EQ(form::value(query, "redirect_uri"), p.browser->redirectURI());
    EXPECT_EQ(form::value(query, "scope"), "openid email");
    EXPECT_EQ(form::value(query, "code_challenge_method"), "S256");
    EXPECT_GE(form::value(query, "state")->size(), 20u);
    EXPECT_GE(form::value(query, "nonce")->size(), 20u);

    ASSERT_EQ(p.tokenRequests.size(), 1u);
    const auto& request = p.tokenRequests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://id.example.com/token");
    const auto body = *form::decode(stringOf(request.body));
    EXPECT_EQ(form::value(body, "grant_type"), "authorization_code");
    EXPECT_EQ(form::value(body, "code"), "c+1");
    EXPECT_EQ(form::value(body, "redirect_uri"), p.browser->redirectURI());
    // Ties the two requests together: hashing the verifier posted to the token endpoint must give
    // the challenge that was in the browser's address.
    EXPECT_EQ(OidcSignInClient::codeChallenge(*form::value(body, "code_verifier")),
              form::value(query, "code_challenge"));

    // Every sign-in gets a fresh verifier, state and nonce.
    const auto firstNonce = p.nonceSent();
    // The first nonce had to be saved before this call, as nonceSent() follows the latest address.
    // The provider keeps its records, so indexes 0 and 1 are the two sign-ins.
    p.signIn();
    EXPECT_NE(p.browser->states.at(0), p.browser->states.at(1));
    EXPECT_NE(p.nonceSent(), firstNonce);
    EXPECT_NE(form::value(*form::decode(stringOf(p.tokenRequests.at(1).body)), "code_verifier"),
              form::value(body, "code_verifier"));
}

TEST(OidcSignInClient, CallbackAndTokenFailures) {
    ScriptedProvider p;
    // Makes callbacks that carry the right state along with the given query. The query is copied
    // into the handler because the parameter is gone by the time the browser calls it.
    const auto back = [&](const std::string& query) {
        p.callback = [&p, query](const std::string& state) {
            return p.browser->redirectURI() + "?" + query + (query.empty() ? "" : "&") + "state=" + state;
        };
    };
    // access_denied counts as the user backing out; another error name, such as server_error,
    // counts as a refusal by the provider.
    back("error=access_denied");
    EXPECT_EQ(failureCode(p), OidcSignInError::cancelled);
    back("error=server_error");
    EXPECT_EQ(failureCode(p), OidcSignInError::refused);
    back("");
    EXPECT_EQ(failureCode(p), OidcSignInError::invalidCallback);
    // A code is present, but the state is not the one sent, so the callback is rejected as a
    // whole.
    p.callback = [&](const std::string&) { return p.browser->redirectURI() + "?code=x&state=forged"; };
    EXPECT_EQ(failureCode(p), OidcSignInError::invalidCallback);
    EXPECT_TRUE(p.tokenRequests.empty()) << "no code is exchanged before the callback checks out";

    // From here on the callback is good, so the outcome depends on the token endpoint's answer.
    back("code=x");
    p.reply = HttpResponse{400, {}, bytesOf(R"({"error":"invalid_grant"})")};
    EXPECT_EQ(failureCode(p), OidcSignInError::tokenRequestFailed);
    p.reply = HttpResponse{200, {}, bytesOf("not json")};
    EXPECT_EQ(failureCode(p), OidcSignInError::tokenRequestFailed);
    // Missing an ID token is not an error for the client: the sign-in finishes with no value.
    p.reply = HttpResponse{200, {}, bytesOf(R"({"access_token":"a"})")};
    EXPECT_EQ(p.signIn(), std::nullopt) << "an answer without an ID token gives none";
    p.reply = HttpResponse{200, {}, bytesOf(R"({"access_token":"a","id_token":""})")};
    EXPECT_EQ(p.signIn(), std::nullopt) << "nor one with an empty ID token";

    // An ID token that is not of this sign-in.
    for (const auto& token : {idTokenWith({{"sub", "s-1"}}), idTokenWith({{"sub", "s-1"}, {"nonce", "another"}}),
                              idTokenWith({{"sub", "s-1"}, {"nonce", 7}}), std::string("no-dots"),
                              std::string("a.bm90IGpzb24.c"), std::string("a.!!.c")}) {
        p.reply = HttpResponse{200, {}, bytesOf(nlohmann::json{{"id_token", token}}.dump())};
        EXPECT_EQ(failureCode(p), OidcSignInError::invalidIdToken) << token;
    }

    // The order matters: client() installs the user handler, so it is cleared afterwards. Going
    // through p.signIn() would put it back, which is why the client is run directly.
    auto c = p.client();
    p.browser->user = nullptr; // the user closes the sign-in window
    try {
        runTask(c.signIn(*p.browser));
        ADD_FAILURE();
    } catch (const OidcSignInError& e) {
        EXPECT_EQ(e.code(), OidcSignInError::cancelled);
    }
}

TEST(OidcTokenResponse, ReadsTheNonceOfAnIdToken) {
    // A nonce is returned when it is a string; null, an array or no nonce at all gives none, as do
    // claims that are not an object. The token needs exactly three parts, so two or four give
    // none, while '=' padding on the middle part is tolerated.
    const struct {
        std::string token;
        std::optional<std::string> nonce;
    } cases[] = {
        {idTokenWith({{"nonce", "n-1"}, {"sub", "x"}}), "n-1"},
        {idTokenWith({{"nonce", ""}}), ""},
        {"h." + crypto::base64URLEncode(bytesOf(R"({"nonce":"padd"})")) + "==.s", "padd"},
        {idTokenWith({{"sub", "x"}}), std::nullopt},
        {idTokenWith({{"nonce", nullptr}}), std::nullopt},
        {idTokenWith({{"nonce", {"n-1"}}}), std::nullopt},
        {"h." + crypto::base64URLEncode(bytesOf("[1]")) + ".s", std::nullopt},
        {"h." + crypto::base64URLEncode(bytesOf(R"({"nonce":"n-1"})")), std::nullopt},
        {"h." + crypto::base64URLEncode(bytesOf(R"({"nonce":"n-1"})")) + ".s.x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(OidcTokenResponse::idTokenNonce(c.token), c.nonce) << c.token;
}

TEST(OidcTokenResponse, TakesOnlyATextIdToken) {
    EXPECT_EQ(OidcTokenResponse::decode(R"({"id_token":"t","expires_in":5})").idToken, "t");
    // A number is not turned into text: the field reads as missing and the rest of the answer is
    // still accepted.
    EXPECT_EQ(OidcTokenResponse::decode(R"({"id_token":5})").idToken, std::nullopt);
    EXPECT_EQ(OidcTokenResponse::decode("{}").idToken, std::nullopt);
    // Valid JSON that is not an object is refused with the same exception type as broken JSON.
    EXPECT_THROW(OidcTokenResponse::decode("[1]"), std::invalid_argument);
    EXPECT_THROW(OidcTokenResponse::decode("{"), std::invalid_argument);
}

TEST(LoopbackWebAuthentication, OnlyTheSignInUnderWayCompletesAndANewOneEndsTheOld) {
    std::vector<std::string> shown;
    // Stands in for opening a browser: it records the address and returns true to report that it
    // was shown.
    ui::LoopbackWebAuthentication web("http://127.0.0.1:4000", [&](const std::string& url) {
        shown.push_back(url);
        return true;
    });
    EXPECT_EQ(web.redirectURI(), "http://127.0.0.1:4000/oauth/callback");
    EXPECT_FALSE(web.deliver("/oauth/callback?code=a&state=s1")) << "nothing is under way";

    std::optional<std::string> first, second;
    bool firstCancelled = false;
    // Spawned and not awaited, because authenticate() stays pending until a callback is delivered
    // or another sign-in ends it. The handler receives an exception or the callback address.
    asio::co_spawn(mainExecutor(), web.authenticate("https://id/1", "s1"), [&](std::exception_ptr e, std::string v) {
        if (!e) first = v;
        else firstCancelled = true;
    });
    // Lets the first sign-in start and show its address before the second one begins; otherwise
    // there would be nothing for the second to end.
    runUntilIdle();
    asio::co_spawn(mainExecutor(), web.authenticate("https://id/2", "s2"), [&](std::exception_ptr e, std::string v) {
        if (!e) second = v;
    });
    runUntil([&] { return firstCancelled; });
    EXPECT_TRUE(firstCancelled) << "the earlier caller is not left waiting";
    EXPECT_EQ(shown, (std::vector<std::string>{"https://id/1", "https://id/2"}));

    // State s1 belongs to the sign-in that was ended, and the next line has the right state on the
    // wrong path. Neither refusal uses up the pending sign-in, since the delivery after them still
    // succeeds.
    EXPECT_FALSE(web.deliver("/oauth/callback?code=a&state=s1"));
    EXPECT_FALSE(web.deliver("/other?code=a&state=s2"));
    EXPECT_TRUE(web.deliver("/oauth/callback?code=b&state=s2"));
    // deliver() reports acceptance at once, but the waiting coroutine's handler runs on the
    // executor, so the result has to be waited for.
    runUntil([&] { return second.has_value(); });
    // The caller gets a full address, made of the origin given at construction and the delivered
    // path with its query.
    EXPECT_EQ(second, "http://127.0.0.1:4000/oauth/callback?code=b&state=s2");
    EXPECT_FALSE(web.deliver("/oauth/callback?code=b&state=s2")) << "a callback completes once";
}

} // namespace
} // namespace zuno::test

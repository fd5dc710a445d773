/*
 * Signs users in for tests with an OpenID Connect code flow and PKCE, served by handlers on a fake
 * server. The authorize handler answers with a form that carries the request's query along;
 * approving it stores a grant under a random code, and the token handler trades that code for a
 * signed ID token, which verify can check later. One State holds all of this: its settings are
 * filled in before the routes are registered, and afterwards only the grants change, under the
 * mutex. Handlers hold the State weakly, so they answer 404 once the provider is destroyed.
 */
#include "tests/support/TestIdentityProvider.hpp"

#include <map>
#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Ed25519.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/FormEncoding.hpp"
#include "platform/net/Endpoint.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/NetError.hpp"
#include "tests/support/FakeAccountRoutes.hpp"

namespace zuno::test {

namespace {

using Clock = std::chrono::system_clock;

// Works character by character, so the ampersand of an entity just written is not escaped again:
// a<b&c becomes a&lt;b&amp;c. Both kinds of quote are covered because the result also stands
// inside attribute values.
std::string escapeHTML(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A text member of a JSON object; empty when absent or of another type.
std::string text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Drops the fraction, since the token's times are whole seconds: 1.9 s after the epoch gives 1.
std::int64_t seconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

FakeReply page(int status, const std::string& html) {
    return FakeReply::http(status, bytesOf(html)).withHeader("Content-Type", "text/html; charset=utf-8");
}

FakeReply json(int status, const nlohmann::json& body) {
    return FakeReply::http(status, bytesOf(body.dump())).withHeader("Content-Type", "application/json");
}

// An Ed25519 key pair of OpenSSL.
class SigningKey {
public:
    SigningKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        // key_ has to be null here, as EVP_PKEY_keygen allocates a key only then. Freeing a null
        // context does nothing, so one branch serves a failure of any of the three calls.
        if (!ctx || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_keygen(ctx, &key_) <= 0) {
            EVP_PKEY_CTX_free(ctx);
            throw std::runtime_error("Ed25519 key generation failed");
        }
        EVP_PKEY_CTX_free(ctx);
        // An Ed25519 public key is 32 raw bytes; n passes the buffer's size in and takes the
        // written length back.
        std::size_t n = 32;
        publicKey_.resize(n);
        EVP_PKEY_get_raw_public_key(key_, publicKey_.data(), &n);
    }
    ~SigningKey() { EVP_PKEY_free(key_); }
    // A copy would share key_ and free it a second time.
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // Uses a fresh context for each call, so signing leaves the object unchanged.
    Bytes sign(std::string_view message) const {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        Bytes signature(64);
        std::size_t n = signature.size();
        // No digest is named because Ed25519 does its own hashing, which also requires the
        // one-shot EVP_DigestSign. The chain stops at the first failure, so a null md is not used.
        const bool ok = md && EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key_) > 0 &&
                        EVP_DigestSign(md, signature.data(), &n,
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) > 0;
        // Freed before the check below, so the throwing path does not leak it.
        EVP_MD_CTX_free(md);
        if (!ok) throw std::runtime_error("Ed25519 signing failed");
        return signature;
    }
    const Bytes& publicKey() const { return publicKey_; }

private:
    EVP_PKEY* key_ = nullptr;
    Bytes publicKey_;
};

// The fields of the query of a request target.
form::Fields queryOf(std::string_view target) {
    const auto mark = target.find('?');
    // No query and an undecodable one both give no fields, which the authorization check then
    // refuses at its first test.
    if (mark == std::string_view::npos) return {};
    return form::decode(target.substr(mark + 1)).value_or(form::Fields{});
}

// Makes a missing field and an empty one look the same, so callers need just one comparison.
std::string field(const form::Fields& fields, std::string_view name) { return form::value(fields, name).value_or(""); }

bool isLoopbackHttp(const std::string& url) {
    try {
        auto e = Endpoint::parse(url);
        return !e.tls && e.isLoopback() && url.starts_with("http://");
    } catch (const NetError&) {
        return false;
    }
}

} // namespace

struct TestIdentityProvider::State {
    // What an approved code stands for: redirectURI and challenge must be matched at the exchange,
    // while email, name and nonce go into the token.
    struct Grant {
        std::string redirectURI, challenge, email, name, nonce;
        Clock::time_point expires;
    };

    // base must end in a slash, because issuer() appends "oidc/" directly to it.
    std::string name, clientID, base;
    std::chrono::seconds codeLifetime;
    SigningKey key;
    // Guards grants. idToken runs with it already held, so neither idToken nor anything it calls
    // may lock it: std::mutex is not recursive.
    mutable std::mutex mutex;
    std::map<std::string, Grant> grants;         // code -> grant

    std::string issuer() const { return base + "oidc/" + name; }
    std::string path(std::string_view leaf) const { return "/oidc/" + name + "/" + std::string(leaf); }

    // A request of the authorization endpoint that may be answered with a redirect; its error otherwise.
    std::optional<std::string> authorizationError(const form::Fields& q) const {
        // The first failing test decides the message. The redirect address has to pass before
        // anything is sent to it, so answer runs these tests again on its own request instead of
        // relying on the page having been shown.
        if (field(q, "response_type") != "code") return "response_type must be code";
        if (field(q, "client_id") != clientID) return "unknown client";
        if (!isLoopbackHttp(field(q, "redirect_uri"))) return "redirect_uri must be a loopback http address";
        if (field(q, "state").empty()) return "state missing";
        if (field(q, "code_challenge").empty() || field(q, "code_challenge_method") != "S256") return "PKCE S256 required";
        return std::nullopt;
    }

    // The same for an address in every run, so accounts kept across a restart of the
    // development server still meet their sign-ins.
    std::string subjectFor(const std::string& email) const {
        const auto digest = crypto::sha256(bytesOf(email));
        // Eight bytes make 16 hex digits, so a subject of "google" is "google-" and 16 digits. The
        // address is hashed as typed: another letter case gives another subject.
        return name + "-" + toHex(ByteView(digest.data(), 8));
    }

    // The sign-in's nonce, when its authorization request sent one, goes into the token as asked.
    std::string idToken(const std::string& subject, const std::string& email, const std::string& displayName,
                        const std::string& nonce = {}) const {
        // Read once, so that exp is 600 seconds after iat.
        const auto now = Clock::now();
        // The kid has to equal the one keys() publishes, or a client could not find the key.
        const nlohmann::json header = {{"alg", "EdDSA"}, {"typ", "JWT"}, {"kid", name + "-1"}};
        nlohmann::json payload = {{"iss", issuer()},          {"sub", subject},      {"aud", clientID},
                                  {"iat", seconds(now)},      {"exp", seconds(now + std::chrono::minutes(10))},
                                  {"email", email},           {"email_verified", true}, {"name", displayName}};
        if (!nonce.empty()) payload["nonce"] = nonce;
        // The signature covers the encoded text, not the JSON, so a verifier can check the bytes
        // it received without serializing anything again.
        const auto signingInput = crypto::base64URLEncode(bytesOf(header.dump())) + "." + crypto::base64URLEncode(bytesOf(payload.dump()));
        return signingInput + "." + crypto::base64URLEncode(key.sign(signingInput));
    }

    FakeReply authorize(const FakeHttpRequest& req) const {
        const auto q = queryOf(req.target);
        if (auto error = authorizationError(q)) return page(400, "<p>" + escapeHTML(*error) + "</p>");
        // Submitting a GET form replaces the query of its action, so the original parameters
        // survive only as hidden fields. The Cancel button sends the same fields to the deny path.
        std::string hidden;
        for (const auto& [k, v] : q)
            hidden += "<input type=\"hidden\" name=\"" + escapeHTML(k) + "\" value=\"" + escapeHTML(v) + "\">";
        return page(200, "<!doctype html><html><head><meta charset=\"utf-8\"><title>Test sign-in</title></head><body>"
                         "<h1>Test identity provider: " + escapeHTML(name) + "</h1>"
                         "<p>Sign in to " + escapeHTML(clientID) + "</p>"
                         "<form method=\"get\" action=\"" + path("approve") + "\">" + hidden +
                         "<label>E-mail <input name=\"email\" type=\"email\" data-testid=\"provider-email\"></label>"
                         "<label>Name <input name=\"name\" data-testid=\"provider-name\"></label>"
                         "<button type=\"submit\" data-testid=\"provider-approve\">Sign in</button>"
                         "<button type=\"submit\" formaction=\"" + path("deny") + "\" data-testid=\"provider-deny\">"
                         "Cancel</button></form></body></html>");
    }

    // Serves both buttons: approving leaves a grant behind, denying stores nothing and reports
    // access_denied. Either way the state goes back unchanged, so the client can match the answer
    // to its request.
    FakeReply answer(const FakeHttpRequest& req, bool approve) {
        const auto q = queryOf(req.target);
        if (auto error = authorizationError(q)) return page(400, "<p>" + escapeHTML(*error) + "</p>");
        form::Fields back = {{"state", field(q, "state")}};
        if (approve) {
            const auto email = field(q, "email");
            if (email.find('@') == std::string::npos) return page(400, "<p>an e-mail address is needed</p>");
            const auto code = crypto::base64URLEncode(crypto::randomBytes(24));
            std::lock_guard lock(mutex);
            // Filled by position, and the first five members are all strings: a changed order
            // would still compile and mix them up.
            grants[code] = Grant{field(q, "redirect_uri"), field(q, "code_challenge"), email, field(q, "name"),
                                 field(q, "nonce"), Clock::now() + codeLifetime};
            // Put in front, so the address reads code first and then state.
            back.insert(back.begin(), {"code", code});
        } else {
            back.insert(back.begin(), {"error", "access_denied"});
        }
        return FakeReply::http(302).withHeader("Location", field(q, "redirect_uri") + "?" + form::encode(back));
    }

    FakeReply token(const FakeHttpRequest& req) {
        const auto f = form::decode(stringOf(req.body)).value_or(form::Fields{});
        std::lock_guard lock(mutex);
        auto it = grants.find(field(f, "code"));
        // Tested before the code is used up: a request with the wrong method or grant type leaves
        // the grant in place for a correct one.
        if (req.method != "POST" || field(f, "grant_type") != "authorization_code" || it == grants.end())
            return json(400, {{"error", "invalid_grant"}});
        // Copied, because erasing destroys the entry. From here on the code is spent, even if the
        // verifier or client turns out wrong.
        const Grant grant = it->second;
        grants.erase(it); // a code is good for one exchange only
        // PKCE S256: the challenge sent at authorization must equal the base64url form of the
        // SHA-256 of the verifier sent now.
        const auto digest = crypto::sha256(bytesOf(field(f, "code_verifier")));
        const bool matches = field(f, "client_id") == clientID && field(f, "redirect_uri") == grant.redirectURI &&
                             Clock::now() < grant.expires &&
                             crypto::base64URLEncode(ByteView(digest.data(), digest.size())) == grant.challenge;
        if (!matches) return json(400, {{"error", "invalid_grant"}});
        // The access token is random and not stored; the identity travels in the ID token, whose
        // ten minutes match the 600 seconds given here.
        return json(200, {{"access_token", crypto::base64URLEncode(crypto::randomBytes(24))},
                          {"token_type", "Bearer"},
                          {"expires_in", 600},
                          {"id_token", idToken(subjectFor(grant.email), grant.email, grant.name, grant.nonce)}});
    }

    // Takes no lock, since it reads only what stays fixed after construction.
    std::optional<Identity> verify(std::string_view idToken) const {
        const auto first = idToken.find('.');
        // Without a first dot, second becomes npos too, so the next line refuses zero, one or
        // three dots alike. For "aa.bb.cc" the dots are at 2 and 5, and the payload is 5 - 2 - 1 =
        // 2 characters from position 3.
        const auto second = first == std::string_view::npos ? first : idToken.find('.', first + 1);
        if (second == std::string_view::npos || idToken.find('.', second + 1) != std::string_view::npos) return std::nullopt;
        auto header = crypto::base64URLDecode(idToken.substr(0, first));
        auto payload = crypto::base64URLDecode(idToken.substr(first + 1, second - first - 1));
        auto signature = crypto::base64URLDecode(idToken.substr(second + 1));
        if (!header || !payload || !signature) return std::nullopt;
        // Checked over the text as received and before the JSON is parsed, so the claims below are
        // ones this key signed.
        if (!crypto::ed25519Verify(key.publicKey(), bytesOf(idToken.substr(0, second)), *signature))
            return std::nullopt;
        // With exceptions turned off, malformed JSON gives a discarded value, which fails the
        // is_object test below.
        auto h = nlohmann::json::parse(stringOf(*header), nullptr, false);
        auto p = nlohmann::json::parse(stringOf(*payload), nullptr, false);
        if (!h.is_object() || !p.is_object() || text(h, "alg") != "EdDSA") return std::nullopt;
        // text() reads a non-string as empty, so an aud given as an array is refused.
        if (text(p, "iss") != issuer() || text(p, "aud") != clientID || text(p, "sub").empty()) return std::nullopt;
        // contains comes first because operator[] on a non-const object would insert a missing
        // member. A token is already refused in the second its exp names.
        if (!p.contains("exp") || !p["exp"].is_number_integer() || p["exp"].get<std::int64_t>() <= seconds(Clock::now()))
            return std::nullopt;
        return Identity{text(p, "sub"), text(p, "email"), text(p, "name")};
    }

    FakeReply keys() const {
        return json(200, {{"keys", nlohmann::json::array({{{"kty", "OKP"},
                                                            {"crv", "Ed25519"},
                                                            {"alg", "EdDSA"},
                                                            {"use", "sig"},
                                                            {"kid", name + "-1"},
                                                            {"x", crypto::base64URLEncode(key.publicKey())}}})}});
    }
};

TestIdentityProvider::TestIdentityProvider(FakeServer& server, std::string name, std::string clientID,
                                           std::chrono::seconds codeLifetime)
    : state_(std::make_shared<State>()) {
    state_->name = std::move(name);
    state_->clientID = std::move(clientID);
    state_->base = server.baseURL();
    state_->codeLifetime = codeLifetime;
    // The server keeps the handlers, and they may outlive this object; a shared pointer in them
    // would keep the State alive as long. Locking it holds the State for the length of one
    // request.
    std::weak_ptr<State> weak = state_;
    auto gone = [] { return FakeReply::http(404); };
    server.handleHttp(state_->path("authorize"), [weak, gone](const FakeHttpRequest& r) {
        auto s = weak.lock();
        return s ? s->authorize(r) : gone();
    });
    server.handleHttp(state_->path("approve"), [weak, gone](const FakeHttpRequest& r) {
        auto s = weak.lock();
        return s ? s->answer(r, true) : gone();
    });
    server.handleHttp(state_->path("deny"), [weak, gone](const FakeHttpRequest& r) {
        auto s = weak.lock();
        return s ? s->answer(r, false) : gone();
    });
    server.handleHttp(state_->path("token"), [weak, gone](const FakeHttpRequest& r) {
        auto s = weak.lock();
        return s ? s->token(r) : gone();
    });
    server.handleHttp(state_->path("jwks"), [weak, gone](const FakeHttpRequest&) {
        auto s = weak.lock();
        return s ? s->keys() : gone();
    });
}

TestIdentityProvider::~TestIdentityProvider() = default;

const std::string& TestIdentityProvider::name() const { return state_->name; }
const std::string& TestIdentityProvider::clientID() const { return state_->clientID; }
std::string TestIdentityProvider::issuer() const { return state_->issuer(); }
// The endings here and in the next two must stay the same as the paths registered in the
// constructor.
std::string TestIdentityProvider::authorizationEndpoint() const { return state_->issuer() + "/authorize"; }
std::string TestIdentityProvider::tokenEndpoint() const { return state_->issuer() + "/token"; }
std::string TestIdentityProvider::keysEndpoint() const { return state_->issuer() + "/jwks"; }

// Skips the code exchange and passes no nonce, so the token has no nonce claim.
std::string TestIdentityProvider::issueIdToken(const std::string& email, const std::string& name) const {
    std::lock_guard lock(state_->mutex);
    return state_->idToken(state_->subjectFor(email), email, name);
}

std::optional<TestIdentityProvider::Identity> TestIdentityProvider::verify(std::string_view idToken) const {
    return state_->verify(idToken);
}

void TestIdentityProvider::trustIn(FakeAccountState& accounts) const {
    std::weak_ptr<State> weak = state_;
    std::lock_guard lock(accounts.mutex);
    // Keyed by the provider's name, so a later provider of the same name takes this one's place.
    // Once the provider is gone, its tokens are refused.
    accounts.idTokenVerifiers[state_->name] = [weak](const std::string& token) -> std::optional<VerifiedIdToken> {
        auto s = weak.lock();
        auto identity = s ? s->verify(token) : std::nullopt;
        if (!identity) return std::nullopt;
        return VerifiedIdToken{identity->subject, identity->email, identity->name};
    };
}

// The strings are taken by value because the coroutine keeps using them after it suspends; the
// provider itself must live until the task ends.
Task<std::string> TestIdentityProvider::completeInBrowser(std::string authorizationURL, std::string email,
                                                          std::string displayName, bool approve) const {
    HttpRequest open;
    open.url = authorizationURL;
    auto shown = co_await performHttp(open);
    if (shown.status != 200) throw std::runtime_error("the provider refused its sign-in page");
    // The page was shown, so the address had a query: without one, authorize answers 400.
    const auto mark = authorizationURL.find('?');
    HttpRequest answer;
    // Builds the query the form would send, the original fields followed by email and name,
    // without reading the page's HTML.
    answer.url = issuer() + (approve ? "/approve" : "/deny") + authorizationURL.substr(mark) + "&" +
                 form::encode({{"email", email}, {"name", displayName}});
    // Needs the 302 itself as the reply; its Location is returned to the caller, not opened here.
    auto sentBack = co_await performHttp(answer);
    // Three spellings of the header name are accepted. A refusal, such as the 400 for an address
    // without an @, ends in the throw below.
    for (const auto& [k, v] : sentBack.headers)
        if (sentBack.status == 302 && (k == "Location" || k == "location" || k == "LOCATION")) co_return v;
    throw std::runtime_error("the provider did not send the browser back");
}

} // namespace zuno::test

/*
 * Ties access to the web host to one secret. The secret, fresh or given, is kept and turned once
 * into a proof key; from then on route yields the rest of a target that carries the secret, and
 * proof answers a page's nonce with the key, so the page can check the server before it sends the
 * secret. The Host and Origin checks and baseURL read the port, so setPort has to be called before
 * their results mean anything.
 */
#include "platform/ui/WebAccess.hpp"

#include <openssl/crypto.h>

#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/Hmac.hpp"
#include "platform/crypto/SecureRandom.hpp"

namespace zuno::ui {

namespace {

// The page script in WebAssets.cpp derives the same key in the browser. The salt, the info text
// and the 32-byte length must match there, or its check fails and the page reports the port as
// taken by another program.
std::vector<std::uint8_t> proofKeyOf(const std::string& secret) {
    return crypto::hkdfSha256(bytesOf(secret), {}, bytesOf("zunora page proof"), 32);
}

// Upper-case digits are refused, and so is a length other than 64, so the text that gets signed
// has one fixed form.
bool isNonce(std::string_view s) { return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos; }

} // namespace

WebAccess::WebAccess() : WebAccess(newSecret()) {}
// secret_ is declared before proofKey_ and so is filled first. The key is derived from the member
// because the parameter has been moved from by then.
WebAccess::WebAccess(std::string secret) : secret_(std::move(secret)), proofKey_(proofKeyOf(secret_)) {}

std::string WebAccess::newSecret() {
    static const char hex[] = "0123456789abcdef";
    // 32 bytes become 64 characters, the high half of each byte first: 0xaf gives "af". Hex digits
    // need no escaping as a segment of a URL path.
    auto bytes = crypto::randomBytes(32);
    std::string s;
    s.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        s += hex[b >> 4];
        s += hex[b & 0xf];
    }
    return s;
}

std::string WebAccess::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + secret_ + "/"; }

// The whole header value is compared, port included, so a bare "localhost" or a different port is
// refused.
bool WebAccess::hostAllowed(std::string_view host) const {
    auto p = std::to_string(port_);
    return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

bool WebAccess::originAllowed(std::string_view origin) const {
    auto p = std::to_string(port_);
    return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

std::optional<std::string_view> WebAccess::route(std::string_view target) const {
    // The length is checked first because the comparison below reads secret_.size() bytes of the
    // target; the 2 stands for the slashes on either side of the secret.
    if (secret_.empty() || target.size() < secret_.size() + 2 || target[0] != '/') return std::nullopt;
    auto given = target.substr(1, secret_.size());
    bool same = CRYPTO_memcmp(given.data(), secret_.data(), secret_.size()) == 0;
    if (!same || target[secret_.size() + 1] != '/') return std::nullopt;
    // With a 64-character secret, "/<secret>/ws" is 68 characters long and "ws" starts at index
    // 66. The view points into the caller's target, so it must not outlive that text.
    return target.substr(secret_.size() + 2);
}

std::optional<std::string> WebAccess::proof(std::string_view target) const {
    const std::string prefix = std::string(proofPath) + "?n=";
    // The prefix has 9 characters, so an accepted target has exactly 73; a further query parameter
    // after the nonce makes it fail.
    if (!target.starts_with(prefix) || !isNonce(target.substr(prefix.size()))) return std::nullopt;
    // The HMAC covers the nonce as its 64 hex characters, not as the 32 bytes they spell; the page
    // script verifies it over the same text.
    return toHex(crypto::hmacSha256(proofKey_, bytesOf(target.substr(prefix.size()))));
}

} // namespace zuno::ui

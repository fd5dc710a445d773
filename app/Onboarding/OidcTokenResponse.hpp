#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zuno {

// The token endpoint's JSON answer. Only the ID token is taken.
struct OidcTokenResponse {
    std::optional<std::string> idToken;

    // Throws std::invalid_argument (without any of the answer's text) when the body is not a
    // JSON object; a missing or non-text "id_token" gives no token.
    static OidcTokenResponse decode(std::string_view body);
    // The "nonce" claim of an ID token (header, payload and signature, each Base64URL, joined by
    // dots); none when the token does not read or carries no text nonce. The signature is the
    // account server's to check, not the app's.
    static std::optional<std::string> idTokenNonce(std::string_view idToken);
};

} // namespace zuno

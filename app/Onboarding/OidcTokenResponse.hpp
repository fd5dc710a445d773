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
};

} // namespace zuno

/*
 * Takes the ID token out of the token endpoint's JSON answer, and the nonce out of that token's
 * payload.
 */
#include "app/Onboarding/OidcTokenResponse.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/crypto/Base64.hpp"

namespace zuno {

OidcTokenResponse OidcTokenResponse::decode(std::string_view body) {
    // With exceptions off, bad text gives a discarded value, so the parser's own error, which can
    // quote the input, is not thrown.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw std::invalid_argument("token response is not a JSON object");
    OidcTokenResponse out;
    if (auto it = json.find("id_token"); it != json.end() && it->is_string()) out.idToken = it->get<std::string>();
    return out;
}

std::optional<std::string> OidcTokenResponse::idTokenNonce(std::string_view idToken) {
    const auto first = idToken.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = idToken.find('.', first + 1);
    // Exactly two dots are accepted: "a.b.c" has the payload b, while "a.b" and "a.b.c.d" give
    // none.
    if (second == std::string_view::npos || idToken.find('.', second + 1) != std::string_view::npos) return std::nullopt;
    const auto payload = crypto::base64URLDecode(idToken.substr(first + 1, second - first - 1));
    if (!payload) return std::nullopt;
    auto claims = nlohmann::json::parse(payload->begin(), payload->end(), nullptr, false);
    if (claims.is_discarded() || !claims.is_object()) return std::nullopt;
    auto it = claims.find("nonce");
    if (it == claims.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace zuno

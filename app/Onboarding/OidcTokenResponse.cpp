#include "app/Onboarding/OidcTokenResponse.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace zuno {

OidcTokenResponse OidcTokenResponse::decode(std::string_view body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw std::invalid_argument("token response is not a JSON object");
    OidcTokenResponse out;
    if (auto it = json.find("id_token"); it != json.end() && it->is_string()) out.idToken = it->get<std::string>();
    return out;
}

} // namespace zuno

/*
 * Turns a session's tokens into JSON text and back. encodeJSON and decodeJSON reach to_json and
 * from_json through nlohmann's conversion lookup. The expiry moves between the 1970 and 2001
 * epochs on the way, so the two shifts must stay exact opposites.
 */
#include "core/Auth/Tokens.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace zuno {

void to_json(nlohmann::json& j, const Tokens& t) {
    // An expiry 978307260 seconds after 1970 is stored as 60.
    j = nlohmann::json{{"access", t.access},
                       {"refresh", t.refresh},
                       {"accessExpiresAt", t.accessExpiresAt.timeIntervalSince1970() - referenceDateOffset}};
}

void from_json(const nlohmann::json& j, Tokens& t) {
    // Messages name the key only; values are credentials.
    if (!j.is_object()) throw std::invalid_argument("Tokens: not an object");
    auto field = [&](const char* key) -> const nlohmann::json& {
        auto it = j.find(key);
        if (it == j.end()) throw std::invalid_argument(std::string("Tokens: missing ") + key);
        return *it;
    };
    // The three lookups come before the type checks, so a missing key is reported ahead of a wrong
    // type.
    const auto& access = field("access");
    const auto& refresh = field("refresh");
    const auto& expires = field("accessExpiresAt");
    if (!access.is_string()) throw std::invalid_argument("Tokens: access is not a string");
    if (!refresh.is_string()) throw std::invalid_argument("Tokens: refresh is not a string");
    if (!expires.is_number()) throw std::invalid_argument("Tokens: accessExpiresAt is not a number");
    t = Tokens{access.get<std::string>(), refresh.get<std::string>(),
               Date(expires.get<double>() + referenceDateOffset)};
}

std::string Tokens::encodeJSON() const { return nlohmann::json(*this).dump(); }

Tokens Tokens::decodeJSON(std::string_view json) {
    // Parse errors would quote the input, which holds the tokens.
    nlohmann::json j = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a failed parse returns a discarded value instead of throwing, so it has
    // to be tested for here.
    if (j.is_discarded()) throw std::invalid_argument("Tokens: not JSON");
    return j.get<Tokens>();
}

} // namespace zuno

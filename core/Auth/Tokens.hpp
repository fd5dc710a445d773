#pragma once
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Date.hpp"

namespace zuno {

// The credentials of one signed-in session.
struct Tokens {
    std::string access;
    std::string refresh;
    Date accessExpiresAt;

    bool operator==(const Tokens&) const = default;

    // The persisted form: {"access", "refresh", "accessExpiresAt"}, the date as seconds since
    // 2001-01-01T00:00:00Z. Decoding needs all three keys with their types and ignores others;
    // it throws std::invalid_argument whose text never carries a token.
    std::string encodeJSON() const;
    static Tokens decodeJSON(std::string_view json);
};

// Seconds from 1970-01-01 to 2001-01-01, the epoch of the persisted date.
inline constexpr double referenceDateOffset = 978307200.0;

void to_json(nlohmann::json& j, const Tokens& t);
void from_json(const nlohmann::json& j, Tokens& t);

} // namespace zuno

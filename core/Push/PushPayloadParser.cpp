/*
 * Turns the JSON of a push notification into a kind and a signed 64-bit object id, or into nothing
 * when either cannot be used. parse checks the shape first and leaves the forms an id may take to
 * objectIDOf.
 */
#include "core/Push/PushPayloadParser.hpp"

#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/foundation/Decimal.hpp"

namespace zuno {

namespace {

std::optional<std::int64_t> objectIDOf(const nlohmann::json& value) {
    // The JSON library counts unsigned numbers as integers too, so they are kept for the range
    // check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        // 9223372036854775808 is one past the largest signed value and gives none instead of
        // wrapping to a negative id.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_string()) return parseSignedDecimal(value.get_ref<const std::string&>());
    return std::nullopt;
}

} // namespace

std::optional<PushPayload> PushPayloadParser::parse(const nlohmann::json& payload) {
    if (!payload.is_object()) return std::nullopt;
    auto kind = payload.find("kind");
    if (kind == payload.end() || !kind->is_string()) return std::nullopt;
    auto objectID = payload.find("object_id");
    if (objectID == payload.end()) return std::nullopt;
    auto id = objectIDOf(*objectID);
    if (!id) return std::nullopt;
    return PushPayload{kind->get<std::string>(), *id};
}

} // namespace zuno

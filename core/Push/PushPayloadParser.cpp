#include "core/Push/PushPayloadParser.hpp"

#include <charconv>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zuno {

namespace {

// An optional sign, then decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text) {
    // from_chars takes a minus sign itself but no plus; "+-1" must still fail.
    std::string_view digits = text;
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        digits = text;
    } else if (!text.empty() && text.front() == '-') {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<std::int64_t> objectIDOf(const nlohmann::json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_string()) return parseDecimalInt64(value.get_ref<const std::string&>());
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

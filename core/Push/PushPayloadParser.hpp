#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace zuno {

// What a push notification names: the kind of change and the object concerned.
struct PushPayload {
    std::string kind;
    std::int64_t objectID = 0;

    bool operator==(const PushPayload&) const = default;
};

// Reads the key-value payload of a push notification. Keys: "kind" (a text) and "object_id"
// (an integer, or a text holding a decimal integer); other keys are ignored.
struct PushPayloadParser {
    PushPayloadParser() = delete;

    // None when the payload is not a map or lacks a usable kind and object id.
    static std::optional<PushPayload> parse(const nlohmann::json& payload);
};

} // namespace zuno

/*
 * Holds one of three payloads at a time: a message id with its text, a burned message id, or a
 * schema hash. The factories wrap the payload in the variant, and SyncManager::apply finds out
 * which one it holds with std::get_if.
 */
#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace zuno {

// Events the older sync manager applies to its in-memory store.
struct SyncEvent {
    struct CreateMessage {
        std::int64_t id = 0;
        std::string text;
        bool operator==(const CreateMessage&) const = default;
    };
    struct BurnMessage {
        std::int64_t id = 0;
        bool operator==(const BurnMessage&) const = default;
    };
    struct SchemaChanged {
        std::string hash;
        bool operator==(const SchemaChanged&) const = default;
    };
    using Case = std::variant<CreateMessage, BurnMessage, SchemaChanged>;

    static SyncEvent createMessage(std::int64_t id, std::string text) { return {CreateMessage{id, std::move(text)}}; }
    static SyncEvent burnMessage(std::int64_t id) { return {BurnMessage{id}}; }
    static SyncEvent schemaChanged(std::string hash) { return {SchemaChanged{std::move(hash)}}; }

    Case value;
    // Equal only when both hold the same alternative with equal fields, so burnMessage(5) never
    // equals createMessage(5, "").
    bool operator==(const SyncEvent&) const = default;
};

} // namespace zuno

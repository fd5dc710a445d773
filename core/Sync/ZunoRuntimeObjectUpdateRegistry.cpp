/*
 * Builds a fixed schema from tables written in the code and loads it into a registry. The helper
 * type() numbers the fields of each type by their place in the list, and domain() fills in what
 * the update domains have in common. schema() joins both with the version and the name from
 * schemaHash(), and make() hands the result to a new TypeRegistry. No state is shared between
 * calls except the constant name.
 */
#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"

#include <utility>
#include <vector>

namespace zuno {

namespace {

using F = FieldType;

// Field ids come from the order of the list, starting at 1: in Message, id is 1, seq is 4 and
// edited_at is 14. Append new fields at the end to keep the existing numbers; one inserted after
// seq would take 5 and push msg_type to 6, along with a shift of every field behind it.
TypeDescriptor type(std::uint64_t typeID, std::string name, std::vector<std::pair<std::string, FieldType>> fields) {
    TypeDescriptor t{typeID, std::move(name), {}};
    t.fields.reserve(fields.size());
    std::uint16_t id = 1;
    // The list is this function's own copy, so the names can be moved out of it.
    for (auto& [fieldName, fieldType] : fields) {
        // The flag from id == 1 is true for the first field alone, so each type must list its id
        // field first.
        t.fields.push_back(FieldDescriptor{id, std::move(fieldName), fieldType, id == 1, false});
        ++id;
    }
    return t;
}

// Both domains use the same user_id and position fields, both int64, and the same business_replay
// value. Only the number, the name and the snapshot and diff names differ, as with conv.list and
// conv.diff for domain 1.
UpdateDomainDescriptor domain(std::uint32_t id, std::string name, std::string snapshot, std::string diff) {
    return UpdateDomainDescriptor{id,         std::move(name),     "user_id",          F::int64,
                                  "position", F::int64,            "business_replay", std::move(snapshot),
                                  std::move(diff)};
}

} // namespace

const std::string& ZunoRuntimeObjectUpdateRegistry::schemaHash() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string hash = "zunora-runtime";
    return hash;
}

BinlogSchema ZunoRuntimeObjectUpdateRegistry::schema() {
    BinlogSchema s;
    // Set by hand, like the name in schemaHash(): editing the tables below changes neither of
    // them.
    s.schemaVersion = 1;
    s.types = {
        type(20, "Message",
             {{"id", F::int64},
              {"conversation_id", F::int64},
              {"sender_id", F::int64},
              {"seq", F::int64},
              {"msg_type", F::int32},
              {"payload", F::bytes},
              {"nonce", F::bytes},
              {"sent_at", F::int64},
              {"status", F::int32},
              {"recalled", F::bool_},
              {"burn_after_read_secs", F::int32},
              {"burn_max_lifetime_secs", F::int32},
              {"parent_message_id", F::int64},
              {"edited_at", F::int64}}),
        type(12, "Friendship",
             {{"id", F::int64},
              {"user_id", F::int64},
              {"friend_id", F::int64},
              {"remark", F::string},
              {"status", F::int32},
              {"accepted_at", F::int64}}),
        type(18, "FriendRequest",
             {{"id", F::int64},
              {"requester_id", F::int64},
              {"recipient_id", F::int64},
              {"status", F::int32},
              {"hello", F::string},
              {"source", F::int32},
              {"created_at", F::int64},
              {"handled_at", F::int64}}),
        type(21, "Conversation",
             {{"id", F::int64},
              {"conv_type", F::int32},
              {"peer_user_id", F::int64},
              {"group_id", F::int64},
              {"last_message_preview", F::string},
              {"last_message_at", F::int64},
              {"unread_count", F::int32},
              {"title", F::string},
              {"is_pinned", F::bool_},
              {"pinned_at", F::int64},
              {"is_muted", F::bool_},
              {"is_hidden", F::bool_},
              {"last_message_seq", F::int64},
              {"cleared_until_seq", F::int64}}),
        type(23, "ConversationSummary",
             {{"id", F::int64},
              {"conversation_id", F::int64},
              {"user_id", F::int64},
              {"conv_type", F::int32},
              {"peer_user_id", F::int64},
              {"group_id", F::int64},
              {"title", F::string},
              {"avatar_key", F::string},
              {"last_message_preview", F::string},
              {"last_message_at", F::int64},
              {"last_message_seq", F::int64},
              {"last_read_seq", F::int64},
              {"unread_count", F::int32},
              {"is_pinned", F::bool_},
              {"pinned_at", F::int64},
              {"is_muted", F::bool_},
              {"is_hidden", F::bool_},
              {"cleared_until_seq", F::int64}}),
        type(24, "ConversationEvent",
             {{"id", F::int64},
              {"conversation_id", F::int64},
              {"actor_user_id", F::int64},
              {"event_type", F::int32},
              {"message_id", F::int64},
              {"seq", F::int64},
              {"at", F::int64},
              {"payload", F::bytes}}),
    };
    s.updateDomains = {
        domain(1, "conversation", "conv.list", "conv.diff"),
        domain(2, "user_social", "friend.list", "friend.diff"),
    };
    s.schemaHash = schemaHash();
    return s;
}

std::shared_ptr<TypeRegistry> ZunoRuntimeObjectUpdateRegistry::make() {
    auto registry = std::make_shared<TypeRegistry>();
    registry->load(schema());
    return registry;
}

} // namespace zuno

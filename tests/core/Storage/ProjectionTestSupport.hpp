/*
 * Builds the inputs that the projection tests feed to an object store: type descriptors, a
 * registry holding them, encoded field sets, and the create, update and delete blocks. A test
 * fills a Fields map, and the create and update builders turn it into a presence mask plus a
 * payload. Both are derived from the same map, so the mask names the ids whose values the payload
 * holds. The payload carries values without their ids, so a reader needs the mask and the matching
 * descriptor to split it again.
 */
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BitMask.hpp"
#include "core/Binlog/ObjectUpdateBatch.hpp"
#include "core/Binlog/TypeRegistry.hpp"

namespace zuno::testing_storage {

inline FieldDescriptor field(std::uint16_t id, std::string name, FieldType type) {
    FieldDescriptor f;
    f.fieldID = id;
    f.fieldName = std::move(name);
    f.fieldType = type;
    return f;
}

// The Message (20) and ConversationSummary (23) types as the built-in runtime schema declares them.
inline TypeDescriptor messageDescriptor() {
    return TypeDescriptor{20, "Message",
                          {field(1, "id", FieldType::int64),
                           field(2, "conversation_id", FieldType::int64),
                           field(3, "sender_id", FieldType::int64),
                           field(4, "seq", FieldType::int64),
                           field(5, "msg_type", FieldType::int32),
                           field(6, "payload", FieldType::bytes),
                           field(7, "nonce", FieldType::bytes),
                           field(8, "sent_at", FieldType::int64),
                           field(9, "status", FieldType::int32),
                           field(10, "recalled", FieldType::bool_),
                           field(11, "burn_after_read_secs", FieldType::int32),
                           field(12, "burn_max_lifetime_secs", FieldType::int32),
                           field(13, "parent_message_id", FieldType::int64),
                           field(14, "edited_at", FieldType::int64)}};
}

// Field 1 and field 2 are separate ids. The tests give them different values, such as 7 and 77, to
// show which one names the conversation row.
inline TypeDescriptor summaryDescriptor() {
    return TypeDescriptor{23, "ConversationSummary",
                          {field(1, "id", FieldType::int64),
                           field(2, "conversation_id", FieldType::int64),
                           field(3, "user_id", FieldType::int64),
                           field(4, "conv_type", FieldType::int32),
                           field(5, "peer_user_id", FieldType::int64),
                           field(6, "group_id", FieldType::int64),
                           field(7, "title", FieldType::string),
                           field(8, "avatar_key", FieldType::string),
                           field(9, "last_message_preview", FieldType::string),
                           field(10, "last_message_at", FieldType::int64),
                           field(11, "last_message_seq", FieldType::int64),
                           field(12, "last_read_seq", FieldType::int64),
                           field(13, "unread_count", FieldType::int32),
                           field(14, "is_pinned", FieldType::bool_),
                           field(15, "pinned_at", FieldType::int64),
                           field(16, "is_muted", FieldType::bool_),
                           field(17, "is_hidden", FieldType::bool_),
                           field(18, "cleared_until_seq", FieldType::int64)}};
}

inline std::shared_ptr<TypeRegistry> runtimeLikeRegistry() {
    auto r = std::make_shared<TypeRegistry>();
    r->register_(messageDescriptor());
    r->register_(summaryDescriptor());
    // Type 21 is registered but gets no read-model row, which keeps that case apart from an
    // unregistered type such as 99.
    r->register_(TypeDescriptor{21, "Conversation", {field(1, "id", FieldType::int64), field(13, "last_message_seq", FieldType::int64)}});
    return r;
}

// Field values by id, encoded in ascending id order with their mask.
struct Fields {
    using Value = std::variant<std::int64_t, std::string, Bytes, bool>;
    // The sorted keys give the encoding its ascending order, whatever order the values are set in;
    // setting an id again replaces its value.
    std::map<std::uint16_t, Value> values;

    // Returns the object itself so that calls chain; in `auto f = Fields{}.set(...)` the finished
    // set is copied before the temporary dies.
    Fields& set(std::uint16_t id, Value v) {
        values[id] = std::move(v);
        return *this;
    }
    Bytes payload() const {
        Bytes out;
        for (const auto& [id, v] : values) {
            // The variant holds one alternative at a time, so one of these four branches runs per
            // field. int32 and int64 fields share this 64-bit branch, which lets a test encode a
            // number too wide for an int32 field.
            if (auto* i = std::get_if<std::int64_t>(&v)) BinlogCodec::appendVarint(out, *i);
            if (auto* s = std::get_if<std::string>(&v)) BinlogCodec::appendString(out, *s);
            if (auto* b = std::get_if<Bytes>(&v)) BinlogCodec::appendBytes(out, *b);
            if (auto* f = std::get_if<bool>(&v)) BinlogCodec::appendBool(out, *f);
        }
        return out;
    }
    BitMask mask() const {
        BitMask m;
        // Presence depends on the key and not on the value: a zero, a false or an empty string
        // still sets its bit.
        for (const auto& [id, v] : values) m.set(id);
        return m;
    }
};

// The object id is not copied into the payload, so a test that wants field 1 present has to set it
// itself.
inline ObjectUpdateBlock createBlock(std::uint64_t typeID, std::int64_t objectID, const Fields& f) {
    return CreateBlock{objectID, typeID, f.mask(), f.payload()};
}
inline ObjectUpdateBlock updateBlock(std::uint64_t typeID, std::int64_t objectID, const Fields& f) {
    return UpdateBlock{objectID, typeID, f.mask(), f.payload(), {}};
}
inline ObjectUpdateBlock deleteBlock(std::uint64_t typeID, std::int64_t objectID) {
    return DeleteBlock{objectID, typeID};
}

// Field 1 is left out, so the message id has to come from the block. Field 7 is empty, which keeps
// the body searchable; a test that puts 12 bytes there expects no search text. Field 8 grows with
// seq: seq 3 gives 1'700'000'000'003.
inline Fields textMessageFields(std::int64_t conversationId, std::int64_t seq, const std::string& text) {
    return Fields{}
        .set(2, conversationId)
        .set(3, std::int64_t{42})
        .set(4, seq)
        .set(5, std::int64_t{1})
        .set(6, bytesOf(text))
        .set(7, Bytes{})
        .set(8, std::int64_t{1'700'000'000'000} + seq);
}

} // namespace zuno::testing_storage

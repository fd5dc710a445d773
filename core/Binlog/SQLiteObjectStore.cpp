/*
 * Applies object updates to the database and keeps the message and conversation rows in step with
 * them. Each create or update first writes the object's record, then project() decodes the
 * resulting full payload and upserts the row derived from it. A removal goes the other way: it
 * reads the old record to learn the conversation, then deletes the record and the derived row.
 * Decoding needs the type's descriptor from the registry, as the payload holds bare values whose
 * ids and types come from the mask and descriptor. Change notices are queued for after the commit.
 */
#include "core/Binlog/SQLiteObjectStore.hpp"

#include <limits>
#include <map>
#include <variant>
#include <vector>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Binlog/FieldPayloadCodec.hpp"
#include "core/Binlog/ObjectStoreError.hpp"
#include "core/Generated/GeneratedTypes.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Storage/DatabaseError.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

namespace {

// Decoded values of an object's present fields, by field id.
class ObjectFieldValues {
public:
    using Value = std::variant<std::int64_t, std::int32_t, std::string, Bytes, bool>;

    void set(std::uint16_t field, Value v) { values_[field] = std::move(v); }

    // Gives none both for an absent field and for one decoded as another type. A field the
    // descriptor calls int32 is therefore not found through int64(), and the caller's default
    // applies.
    template <class T>
    std::optional<T> get(std::uint16_t field) const {
        auto it = values_.find(field);
        if (it == values_.end()) return std::nullopt;
        if (const T* v = std::get_if<T>(&it->second)) return *v;
        return std::nullopt;
    }
    std::optional<std::int64_t> int64(std::uint16_t f) const { return get<std::int64_t>(f); }
    std::optional<std::int32_t> int32(std::uint16_t f) const { return get<std::int32_t>(f); }
    std::optional<std::string> string(std::uint16_t f) const { return get<std::string>(f); }
    std::optional<Bytes> bytes(std::uint16_t f) const { return get<Bytes>(f); }
    std::optional<bool> boolean(std::uint16_t f) const { return get<bool>(f); }

private:
    std::map<std::uint16_t, Value> values_;
};

// Reads the present fields (not ignored, mask bit set) in ascending id order; the payload must
// end exactly after the last one. The layout is the payload codec's, so both agree on it.
ObjectFieldValues decodeFields(ByteView payload, const BitMask& mask, const TypeDescriptor& descriptor) {
    // Mask and descriptor together decide what is read. With bits for fields 2 and 4, the payload
    // is the value of 2 followed directly by the value of 4.
    const auto fields = FieldPayloadCodec::presentFields(mask, descriptor);

    BinlogReader reader(payload);
    ObjectFieldValues values;
    for (const FieldDescriptor* f : fields) {
        switch (f->fieldType) {
        case FieldType::int64: values.set(f->fieldID, reader.readVarint()); break;
        // Out-of-range values keep their low 32 bits, as every Int32 field of the wire does.
        case FieldType::int32: values.set(f->fieldID, static_cast<std::int32_t>(reader.readVarint())); break;
        case FieldType::string: values.set(f->fieldID, reader.readString()); break;
        case FieldType::bytes: values.set(f->fieldID, reader.readBytes()); break;
        // A nonzero byte counts as true.
        case FieldType::bool_: values.set(f->fieldID, reader.readByte() != 0); break;
        }
    }
    // Bytes left over mean that the mask, descriptor and payload disagree, so the values read so
    // far can't be relied on and the whole decode fails.
    if (!reader.isAtEnd()) throw BinlogError::unexpectedEOF();
    return values;
}

// The numbers are field ids of the message type. An absent field becomes zero, false or empty, so
// the row is complete only when the values come from the object's full payload.
DBMessage messageFromFields(std::int64_t objectID, const ObjectFieldValues& v) {
    DBMessage m;
    m.messageId = objectID;
    m.conversationId = v.int64(2).value_or(0);
    m.senderId = v.int64(3).value_or(0);
    m.seq = v.int64(4).value_or(0);
    m.msgType = v.int32(5).value_or(0);
    m.payload = v.bytes(6).value_or(Bytes{});
    m.nonce = v.bytes(7).value_or(Bytes{});
    m.sentAtMs = v.int64(8).value_or(0);
    m.recalled = v.boolean(10).value_or(false);
    m.editedAtMs = v.int64(14).value_or(0);
    m.parentMessageId = v.int64(13).value_or(0);
    // Derived from the payload, type and nonce, so it must follow their assignment above.
    m.decodedText = MessageDisplayText::storageDecodedText(m.payload, m.msgType, m.nonce);
    return m;
}

DBConversation conversationRow(std::int64_t objectID, const ObjectFieldValues& v) {
    DBConversation c;
    // Without field 2 the object's own id names the conversation; remove() uses the same fallback,
    // so both reach the same row.
    c.conversationId = v.int64(2).value_or(objectID);
    c.convType = v.int32(4).value_or(0);
    c.peerUserId = v.int64(5).value_or(0);
    c.groupId = v.int64(6).value_or(0);
    c.lastMessagePreview = v.string(9).value_or(std::string());
    c.lastMessageAtMs = v.int64(10).value_or(0);
    c.unreadCount = v.int32(13).value_or(0);
    c.title = v.string(7).value_or(std::string());
    c.isPinned = v.boolean(14).value_or(false);
    c.pinnedAtMs = v.int64(15).value_or(0);
    c.isMuted = v.boolean(16).value_or(false);
    c.isHidden = v.boolean(17).value_or(false);
    c.lastMessageSeq = v.int64(11).value_or(0);
    c.clearedUntilSeq = v.int64(18).value_or(0);
    return c;
}

// Converts a type id to the signed form used for records. 2^63 would turn negative in the cast, so
// it is refused; 2^63 - 1 still fits.
std::int64_t storedTypeID(std::uint64_t typeID) {
    if (typeID > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw ObjectStoreError::unknownType(typeID);
    return static_cast<std::int64_t>(typeID);
}

} // namespace

SQLiteObjectStore::SQLiteObjectStore(std::shared_ptr<LocalDatabase> database,
                                     std::shared_ptr<const TypeRegistry> registry, std::string schemaHash)
    : database_(std::move(database)), registry_(std::move(registry)), schemaHash_(std::move(schemaHash)) {}

void SQLiteObjectStore::apply(const ObjectUpdateBatch& batch) {
    // The blocks share one transaction and run in order, so an update can merge into a record
    // created earlier in the same batch.
    database_->transactionJoining([&] {
        for (const auto& block : batch.blocks) {
            if (const auto* c = std::get_if<CreateBlock>(&block.value)) {
                applyCreate(*c);
            } else if (const auto* u = std::get_if<UpdateBlock>(&block.value)) {
                applyUpdate(*u);
            } else if (const auto* d = std::get_if<DeleteBlock>(&block.value)) {
                remove(d->objectID, d->typeID);
            }
        }
    });
}

std::optional<StoredObject> SQLiteObjectStore::get(std::int64_t objectID, std::uint64_t typeID) const {
    try {
        // The id conversion sits inside the try, so a type id too large to store also gives none
        // instead of throwing.
        auto row = database_->objectRecord(storedTypeID(typeID), objectID);
        if (!row) return std::nullopt;
        return StoredObject{row->objectID, static_cast<std::uint64_t>(row->typeID), std::move(row->payload),
                            BitMask(std::move(row->presentMask)), row->deleted};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Runs the same two steps as project() for a message, without touching the database.
DBMessage SQLiteObjectStore::messageRow(std::int64_t objectID, const Bytes& payload, const BitMask& presentMask,
                                        const TypeDescriptor& descriptor) {
    return messageFromFields(objectID, decodeFields(payload, presentMask, descriptor));
}

void SQLiteObjectStore::applyCreate(const CreateBlock& block) {
    // A new record is stamped with the schema hash this store was built with.
    database_->insertObjectRecord(storedTypeID(block.typeID), block.objectID, schemaHash_, block.fields,
                                  block.presentMask.toBytes(), false);
    // Projection comes after the record write. If the payload doesn't decode, the exception leaves
    // the transaction and takes the record with it.
    project(block.typeID, block.objectID, block.fields, block.presentMask);
}

// Works out the object's full payload and mask, writes them back, then projects them. The result
// depends on whether the block has field bytes, and on whether a record and a descriptor exist.
void SQLiteObjectStore::applyUpdate(const UpdateBlock& block) {
    const auto typeID = storedTypeID(block.typeID);
    auto existing = database_->objectRecord(typeID, block.objectID);
    Bytes payload;
    BitMask mask;
    // No field bytes means no change to the stored fields. With no record either, an empty payload
    // and mask are written.
    if (block.fields.empty()) {
        if (existing) {
            payload = std::move(existing->payload);
            mask = BitMask(std::move(existing->presentMask));
        }
    } else if (auto descriptor = registry_->descriptor(block.typeID)) {
        // A missing record merges against an empty payload and mask, so the outcome holds just
        // what the update brings.
        auto merged = FieldPayloadCodec::merge(existing ? ByteView(existing->payload) : ByteView(),
                                               existing ? BitMask(existing->presentMask) : BitMask(), block.fields,
                                               block.updateMask, *descriptor);
        payload = std::move(merged.payload);
        mask = std::move(merged.presentMask);
    } else {
        // Without a descriptor the old and new bytes can't be combined, so the update's payload
        // and mask take over as a pair.
        payload = block.fields;
        mask = block.updateMask;
    }
    // An existing record keeps its own hash. The moves above took its payload and mask but left
    // the hash readable.
    const std::string& hash = existing ? existing->schemaHash : schemaHash_;
    database_->insertObjectRecord(typeID, block.objectID, hash, payload, mask.toBytes(), false);
    // Projects the merged fields, not the block's. An update that carries a title alone would
    // otherwise reset the unread count, pin state and other columns to their defaults.
    project(block.typeID, block.objectID, payload, mask);
}

void SQLiteObjectStore::remove(std::int64_t objectID, std::uint64_t typeID) {
    const auto stored = storedTypeID(typeID);
    // Read before the delete, because the conversation id is found in the record's payload.
    auto existing = database_->objectRecord(stored, objectID);
    database_->deleteObjectRecord(stored, objectID);
    if (typeID == GeneratedTypes::conversationSummary().typeID) {
        std::int64_t conversationId = objectID;
        if (existing) {
            if (auto descriptor = registry_->descriptor(typeID)) {
                auto values = decodeFields(existing->payload, BitMask(existing->presentMask), *descriptor);
                // Field 2 names the conversations row, as it did when the row was projected; the
                // object id stands in when the record, descriptor or field is absent.
                conversationId = values.int64(2).value_or(objectID);
            }
        }
        database_->deleteConversation(conversationId);
        database_->postReadModelChangeAfterCommit({conversationId}, {});
    } else if (typeID == GeneratedTypes::message().typeID) {
        // The message's conversation is named when its record still reads; the removal does not
        // depend on it.
        std::vector<std::int64_t> conversations;
        if (auto descriptor = registry_->descriptor(typeID); existing && descriptor) {
            try {
                if (auto c = decodeFields(existing->payload, BitMask(existing->presentMask), *descriptor).int64(2))
                    conversations.push_back(*c);
            } catch (const std::exception&) {
            }
        }
        database_->deleteMessage(objectID);
        // When the conversation couldn't be read the list is empty, and the notice still names the
        // message.
        database_->postReadModelChangeAfterCommit(std::move(conversations), {objectID});
    }
}

// Rebuilds the derived row from a full payload and queues its change notice. It expects the merged
// state of the object, since absent fields are written as defaults.
void SQLiteObjectStore::project(std::uint64_t typeID, std::int64_t objectID, const Bytes& payload,
                                const BitMask& presentMask) {
    const bool isMessage = typeID == GeneratedTypes::message().typeID;
    const bool isSummary = typeID == GeneratedTypes::conversationSummary().typeID;
    // Objects of other types have a record and no derived row, so their payload isn't decoded
    // here.
    if (!isMessage && !isSummary) return;
    auto descriptor = registry_->descriptor(typeID);
    // With no descriptor the payload can't be read. The record stays written, but no row changes
    // and no notice is queued.
    if (!descriptor) return;
    auto values = decodeFields(payload, presentMask, *descriptor);
    if (isSummary) {
        const auto row = conversationRow(objectID, values);
        database_->upsertConversation(row);
        // Names the row's conversation id, which may differ from the object id when field 2 is
        // present.
        database_->postReadModelChangeAfterCommit({row.conversationId}, {});
    } else {
        const auto row = messageFromFields(objectID, values);
        database_->upsertMessage(row);
        database_->postReadModelChangeAfterCommit({row.conversationId}, {row.messageId});
    }
}

} // namespace zuno

#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/Binlog/ObjectStoring.hpp"
#include "core/Binlog/TypeRegistry.hpp"
#include "core/Storage/DBMessage.hpp"

namespace zuno {

class LocalDatabase;

// The object store of a signed-in session: one object_records row per object, and for Message
// (20) and ConversationSummary (23) objects a projected messages or conversations row. Each
// projected or removed read-model row posts "ZunoCore.LocalReadModelDidChange", naming the row
// (and a message's conversation), once the batch has committed.
//
// A batch is applied in one transaction, or as part of a transaction the caller already holds
// (the pipeline's, so that the stream position lands with it); there the caller's transaction
// or savepoint undoes a batch that fails part-way, which then posts nothing.
class SQLiteObjectStore : public ObjectStoring {
public:
    SQLiteObjectStore(std::shared_ptr<LocalDatabase> database, std::shared_ptr<const TypeRegistry> registry,
                      std::string schemaHash);

    // Fails with the first error met: sql::DatabaseError, BinlogError::unexpectedEOF for a
    // payload that does not decode, ObjectStoreError::unknownType for a type id the database
    // cannot hold (above 2^63-1).
    void apply(const ObjectUpdateBatch& batch) override;
    // None when there is no row or the read fails.
    std::optional<StoredObject> get(std::int64_t objectID, std::uint64_t typeID) const override;

    // The messages row a Message object's fields project to. Throws BinlogError::unexpectedEOF
    // for a payload that does not decode.
    static DBMessage messageRow(std::int64_t objectID, const Bytes& payload, const BitMask& presentMask,
                                const TypeDescriptor& descriptor);

private:
    void applyCreate(const CreateBlock& block);
    void applyUpdate(const UpdateBlock& block);
    void remove(std::int64_t objectID, std::uint64_t typeID);
    void project(std::uint64_t typeID, std::int64_t objectID, const Bytes& payload, const BitMask& presentMask);

    std::shared_ptr<LocalDatabase> database_;
    std::shared_ptr<const TypeRegistry> registry_;
    std::string schemaHash_;
};

} // namespace zuno

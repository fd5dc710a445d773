/*
 * Stores how far syncing has come and what it brought: a cursor per conversation, decoded objects
 * by type and id, a state per domain and stream, store versions and media tasks. Simple tables are
 * written with SQL given here, while whole records go through the storage helpers, which also
 * build the SELECT text. Reads that expect one row pass their statement to firstInt or
 * firstRecord, which take the first row and reset the statement.
 */
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/RecordCoding.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

namespace {
std::int64_t nowMs() { return Date::now().milliseconds(); }

// Empty both when there is no row and when the first column is not an integer, such as NULL.
// Callers here turn that into 0.
std::optional<std::int64_t> firstInt(sql::Statement& st) {
    std::optional<std::int64_t> v;
    if (st.step() && st.columnType(0) == sql::ColumnType::integer) v = st.int64At(0);
    st.reset();
    return v;
}

template <class R>
std::optional<R> firstRecord(sql::Statement& st) {
    std::optional<R> out;
    // The record is built before the reset, since column values belong to the row the statement
    // stands on.
    if (st.step()) out = storage::RecordTable<R>::read(storage::RowReader(st));
    st.reset();
    return out;
}
} // namespace

// 0 means that no cursor is stored, or that the stored one is 0; callers cannot tell these apart.
std::int64_t LocalDatabase::getSyncCursor(std::int64_t conversationId) {
    return db_->read([&] {
        auto& st = db_->prepared("SELECT last_seq FROM sync_cursors WHERE conversation_id = ?");
        st.bind(1, conversationId);
        return firstInt(st).value_or(0);
    });
}

// The writes below make one change each; inside a transaction they join it without a savepoint.
void LocalDatabase::updateSyncCursor(std::int64_t conversationId, std::int64_t lastSeq) {
    // MAX keeps the cursor from moving back, so late or repeated updates do no harm: with 50
    // stored, 40 leaves 50 and 60 makes it 60. The bare last_seq is the stored value,
    // excluded.last_seq the new one.
    db_->writeJoining([&] {
        db_->run("INSERT INTO sync_cursors (conversation_id, last_seq)\n"
                 "VALUES (?, ?)\n"
                 "ON CONFLICT(conversation_id) DO UPDATE SET\n"
                 "    last_seq = MAX(last_seq, excluded.last_seq)",
                 {conversationId, lastSeq});
    });
}

void LocalDatabase::advanceSyncCursor(std::int64_t conversationId, std::int64_t toSeq) {
    updateSyncCursor(conversationId, toSeq);
}

// A deleted object leaves no marker row: its record is removed, and the payload, hash and mask
// passed with it are ignored. A later objectRecord then finds nothing.
void LocalDatabase::insertObjectRecord(std::int64_t typeID, std::int64_t objectID, const std::string& schemaHash,
                                       const Bytes& payload, const Bytes& presentMask, bool deleted) {
    if (deleted) {
        deleteObjectRecord(typeID, objectID);
        return;
    }
    DBObjectRecord record{
        .typeID = typeID,
        .objectID = objectID,
        .schemaHash = schemaHash,
        .payload = payload,
        .presentMask = presentMask,
        .deleted = false,
        .localUpdatedAtMs = nowMs(),
    };
    db_->writeJoining([&] { storage::saveRecord(*db_, record); });
}

void LocalDatabase::deleteObjectRecord(std::int64_t typeID, std::int64_t objectID) {
    db_->writeJoining([&] { db_->run("DELETE FROM object_records WHERE type_id = ? AND object_id = ?", {typeID, objectID}); });
}

std::optional<DBObjectRecord> LocalDatabase::objectRecord(std::int64_t typeID, std::int64_t objectID) {
    return db_->read([&] {
        // Static, so the text is put together on the first call and reused afterwards; only the
        // bound values differ between calls.
        static const std::string sql =
            storage::selectAllSql<DBObjectRecord>() + " WHERE type_id = ? AND object_id = ? LIMIT 1";
        auto& st = db_->prepared(sql);
        st.bind(1, typeID);
        st.bind(2, objectID);
        return firstRecord<DBObjectRecord>(st);
    });
}

// The record is built from the arguments alone, without reading the earlier state, so pass the
// position again even when only the error changes.
void LocalDatabase::upsertSyncState(std::int64_t domainID, std::int64_t streamID, std::int64_t position,
                                    std::int32_t state, std::int32_t errorCode, const std::string& errorMessage) {
    DBSyncState record{
        .domainID = domainID,
        .streamID = streamID,
        .position = position,
        .state = state,
        .errorCode = errorCode,
        .errorMessage = errorMessage,
    };
    db_->writeJoining([&] { storage::saveRecord(*db_, record); });
}

std::optional<DBSyncState> LocalDatabase::syncState(std::int64_t domainID, std::int64_t streamID) {
    return db_->read([&] {
        static const std::string sql =
            storage::selectAllSql<DBSyncState>() + " WHERE domain_id = ? AND stream_id = ? LIMIT 1";
        auto& st = db_->prepared(sql);
        st.bind(1, domainID);
        st.bind(2, streamID);
        return firstRecord<DBSyncState>(st);
    });
}

// Unlike the sync cursor, the version is overwritten even by a lower one, and the time is renewed
// each time.
void LocalDatabase::upsertLocalStoreVersion(const std::string& storeName, std::int64_t version) {
    db_->writeJoining([&] {
        db_->run("INSERT INTO local_store_versions (store_name, version, applied_at_ms)\n"
                 "VALUES (?, ?, ?)\n"
                 "ON CONFLICT(store_name) DO UPDATE SET\n"
                 "    version = excluded.version,\n"
                 "    applied_at_ms = excluded.applied_at_ms",
                 {sql::text(storeName), version, nowMs()});
    });
}

// An unknown store reads as version 0.
std::int64_t LocalDatabase::localStoreVersion(const std::string& storeName) {
    return db_->read([&] {
        auto& st = db_->prepared("SELECT version FROM local_store_versions WHERE store_name = ?");
        st.bind(1, storeName);
        return firstInt(st).value_or(0);
    });
}

void LocalDatabase::upsertMediaTask(const DBMediaTask& task) {
    db_->writeJoining([&] { storage::saveRecord(*db_, task); });
}

std::vector<DBMediaTask> LocalDatabase::mediaTasks() {
    return db_->read([&] {
        // This orders by the text of the request id, which gives a repeatable order but not one by
        // time.
        static const std::string sql = storage::selectAllSql<DBMediaTask>() + " ORDER BY client_request_id ASC";
        return storage::readRecords<DBMediaTask>(db_->prepared(sql));
    });
}

} // namespace zuno

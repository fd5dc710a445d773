/*
 * Ties each record type to its columns, key and conversions through a specialisation of one
 * template, so that saving and reading are written once for all of them. `saveRecord` takes the
 * positional values, while `readRecords` steps a statement and decodes each row by column name.
 * The statements come from the caller or from the database, and the caller is responsible for the
 * transaction and for binding a query before it is read.
 */
#pragma once
// Row coding of the read-model records: column lists, reading by column name, and the save
// rule (UPDATE by key; INSERT when no row changed). Used inside LocalDatabase only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/Storage/DBConversation.hpp"
#include "core/Storage/DBFriendship.hpp"
#include "core/Storage/DBMediaTask.hpp"
#include "core/Storage/DBMessage.hpp"
#include "core/Storage/DBObjectRecord.hpp"
#include "core/Storage/DBSyncState.hpp"
#include "core/Storage/DBUser.hpp"
#include "core/Storage/Database.hpp"

namespace zuno::storage {

// Reads the current row of a statement by column name; a missing or NULL required column,
// a wrongly typed value or an Int32 out of range fails with a decoding error.
class RowReader {
public:
    // Keeps a reference, so the statement must outlive the reader. Nothing of the row is stored,
    // which lets one reader follow the statement from step to step.
    explicit RowReader(const sql::Statement& st) : st_(st) {}

    std::int64_t int64(std::string_view column) const;
    std::int32_t int32(std::string_view column) const;
    bool boolean(std::string_view column) const;
    std::string text(std::string_view column) const;
    Bytes bytes(std::string_view column) const;
    std::optional<std::string> optionalText(std::string_view column) const;

private:
    int require(std::string_view column) const;

    const sql::Statement& st_;
};

// Left undefined on purpose of the design: a record type without a specialisation does not
// compile. A specialisation lists its key columns first, counts them in `keyCount`, and gives
// `values` in the order of `columns`.
template <class R>
struct RecordTable;

template <>
struct RecordTable<DBConversation> {
    static constexpr std::array<std::string_view, 14> columns{
        "conversation_id", "conv_type",    "peer_user_id", "group_id",     "last_message_preview",
        "last_message_at_ms", "unread_count", "title",      "is_pinned",    "pinned_at_ms",
        "is_muted",        "is_hidden",    "last_message_seq", "cleared_until_seq"};
    // The single key is `conversation_id`; a save rewrites the other 13 columns, so a record
    // filled only in part would also reset things like `is_pinned` and `cleared_until_seq`.
    static constexpr std::size_t keyCount = 1;
    static std::array<sql::Value, 14> values(const DBConversation& r);
    static DBConversation read(const RowReader& row);
};

template <>
struct RecordTable<DBMessage> {
    static constexpr std::array<std::string_view, 12> columns{
        "message_id", "conversation_id", "sender_id",    "seq",           "msg_type",          "payload",
        "nonce",      "sent_at_ms",      "recalled",     "edited_at_ms",  "parent_message_id", "decoded_text"};
    static constexpr std::size_t keyCount = 1;
    static std::array<sql::Value, 12> values(const DBMessage& r);
    static DBMessage read(const RowReader& row);
};

template <>
struct RecordTable<DBUser> {
    static constexpr std::array<std::string_view, 4> columns{"user_id", "nickname", "avatar_url", "online_status"};
    static constexpr std::size_t keyCount = 1;
    static std::array<sql::Value, 4> values(const DBUser& r);
    static DBUser read(const RowReader& row);
};

template <>
struct RecordTable<DBFriendship> {
    static constexpr std::array<std::string_view, 6> columns{"friendship_id", "user_id", "friend_id",
                                                             "remark",        "status",  "accepted_at_ms"};
    // Only `friendship_id` identifies the row, so a save may change `user_id` and `friend_id` of
    // an existing friendship.
    static constexpr std::size_t keyCount = 1;
    static std::array<sql::Value, 6> values(const DBFriendship& r);
    static DBFriendship read(const RowReader& row);
};

template <>
struct RecordTable<DBObjectRecord> {
    static constexpr std::array<std::string_view, 7> columns{"type_id", "object_id", "schema_hash", "payload",
                                                             "present_mask", "deleted", "local_updated_at_ms"};
    // Objects are identified by type and id together: the same `object_id` under two types makes
    // two rows.
    static constexpr std::size_t keyCount = 2;
    static std::array<sql::Value, 7> values(const DBObjectRecord& r);
    static DBObjectRecord read(const RowReader& row);
};

template <>
struct RecordTable<DBSyncState> {
    static constexpr std::array<std::string_view, 6> columns{"domain_id", "stream_id", "position",
                                                             "state",     "error_code", "error_message"};
    // `position` is not part of the key, so moving forward in a stream updates its row and does
    // not add another.
    static constexpr std::size_t keyCount = 2;
    static std::array<sql::Value, 6> values(const DBSyncState& r);
    static DBSyncState read(const RowReader& row);
};

template <>
struct RecordTable<DBMediaTask> {
    static constexpr std::array<std::string_view, 9> columns{
        "client_request_id", "media_file_id", "object_id",       "header_version", "envelope",
        "state",             "retryable",     "local_file_path", "error_message"};
    static constexpr std::size_t keyCount = 1;
    static std::array<sql::Value, 9> values(const DBMediaTask& r);
    static DBMediaTask read(const RowReader& row);
};

// A friendship row whose user_id column has the given name (a join with users renames it).
DBFriendship readFriendship(const RowReader& row, std::string_view userIdColumn);

std::string joinColumns(std::span<const std::string_view> columns, std::string_view prefix = {});
// `keyCount` is the number of leading columns that go to the WHERE clause; the rest are set.
std::string buildUpdateSql(std::string_view table, std::span<const std::string_view> columns, std::size_t keyCount);
std::string buildInsertSql(std::string_view table, std::span<const std::string_view> columns);

// "SELECT <every column> FROM <table>"
template <class R>
const std::string& selectAllSql() {
    // Built on the first call for each record type and kept for the life of the program, so the
    // returned reference stays valid.
    static const std::string sql =
        "SELECT " + joinColumns(RecordTable<R>::columns) + " FROM " + std::string(R::tableName);
    return sql;
}

// Saves one record by its key inside the caller's transaction.
template <class R>
void saveRecord(sql::Database& db, const R& record) {
    using T = RecordTable<R>;
    // One pair of texts exists per record type, because each instantiation of the template has its
    // own statics.
    static const std::string updateSql = buildUpdateSql(R::tableName, T::columns, T::keyCount);
    static const std::string insertSql = buildInsertSql(R::tableName, T::columns);
    auto values = T::values(record);
    std::span<const sql::Value> all(values);
    sql::Statement& update = db.prepared(updateSql);
    // The values after the key are bound first, since the SET placeholders precede those of the
    // WHERE clause.
    update.bindAll(all.subspan(T::keyCount));
    // Parameters count from 1, so the key starts just after the set values: a message has 12
    // values and one key, which puts its key at 11 + 1 = 12; a sync state has 6 and two, which
    // puts its keys at 5 and 6.
    update.bindAll(all.first(T::keyCount), static_cast<int>(all.size() - T::keyCount) + 1);
    update.run();
    update.reset();
    // Must be asked before another statement writes, as it speaks of the latest change. SQLite
    // counts a matched row even when its values stay the same, so zero means that no row has this
    // key.
    if (db.changes() != 0) return;
    sql::Statement& insert = db.prepared(insertSql);
    // The insert takes the values in plain column order, key first, unlike the update above.
    insert.bindAll(all);
    insert.run();
    insert.reset();
}

// Reads every row of a prepared, bound statement as records; the first undecodable row fails all.
template <class R>
std::vector<R> readRecords(sql::Statement& st) {
    // Stays empty when no row matches, which is not an error.
    std::vector<R> out;
    // May be created before the first step, because it looks at the statement only when a column
    // is asked for.
    RowReader row(st);
    while (st.step()) out.push_back(RecordTable<R>::read(row));
    // Resets the statement once the last row is read, so it does not stay open on the finished
    // query.
    st.reset();
    return out;
}

} // namespace zuno::storage

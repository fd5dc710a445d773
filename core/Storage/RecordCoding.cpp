/*
 * Moves records between their structs and database rows. On the way out, `values` lists a record's
 * fields by position, and the SQL builders at the end produce placeholders in a matching order. On
 * the way in, `read` fetches each column by name through a RowReader, which throws on a value that
 * does not fit instead of converting it. Adding or moving a column therefore means changing the
 * column list, `values` and `read` together.
 */
#include "core/Storage/RecordCoding.hpp"

#include <limits>

#include "core/Storage/DatabaseError.hpp"

namespace zuno::storage {

using sql::ColumnType;
using sql::DatabaseError;

// Gives the index of a column that must hold a value, and is the first step of the strict readers.
// Absence and NULL are told apart in the error: the first points at the SELECT, the second at the
// stored data.
int RowReader::require(std::string_view column) const {
    int i = st_.columnIndex(column);
    if (i < 0) throw DatabaseError::decoding("column " + std::string(column) + " missing from row");
    if (st_.columnType(i) == ColumnType::null)
        throw DatabaseError::decoding("column " + std::string(column) + " is NULL");
    return i;
}

std::int64_t RowReader::int64(std::string_view column) const {
    int i = require(column);
    // The stored type is checked first, so a real number or a text of digits is refused here and
    // never converted quietly.
    if (st_.columnType(i) != ColumnType::integer)
        throw DatabaseError::decoding("column " + std::string(column) + " is not an integer");
    return st_.int64At(i);
}

std::int32_t RowReader::int32(std::string_view column) const {
    std::int64_t v = int64(column);
    // The range is tested on the 64-bit value, before the cast could change it: 2147483647 passes,
    // 2147483648 throws.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw DatabaseError::decoding("column " + std::string(column) + " is out of the 32-bit range");
    return static_cast<std::int32_t>(v);
}

// Any integer other than 0 counts as true, so 2 reads as true; NULL or a text still throws through
// `int64`.
bool RowReader::boolean(std::string_view column) const { return int64(column) != 0; }

std::string RowReader::text(std::string_view column) const {
    int i = require(column);
    if (st_.columnType(i) != ColumnType::text)
        throw DatabaseError::decoding("column " + std::string(column) + " is not text");
    return st_.textAt(i);
}

Bytes RowReader::bytes(std::string_view column) const {
    int i = require(column);
    auto t = st_.columnType(i);
    // Text is let through as well as a blob, so a column whose content was stored as text still
    // yields its bytes. Integers and reals are refused.
    if (t != ColumnType::blob && t != ColumnType::text)
        throw DatabaseError::decoding("column " + std::string(column) + " is not a blob");
    return st_.blobAt(i);
}

std::optional<std::string> RowReader::optionalText(std::string_view column) const {
    int i = st_.columnIndex(column);
    // Unlike `require`, a column absent from the row and a NULL both give none. A query that
    // forgets the column thus raises no error, and saving the record it produced would put NULL
    // over the stored text.
    if (i < 0 || st_.columnType(i) == ColumnType::null) return std::nullopt;
    // Optional covers only absence: a value of another type is still an error.
    if (st_.columnType(i) != ColumnType::text)
        throw DatabaseError::decoding("column " + std::string(column) + " is not text");
    return st_.textAt(i);
}

namespace {
// None is written as NULL and not as an empty text, so that `optionalText` can tell the two apart
// when the row is read back.
sql::Value optionalTextValue(const std::optional<std::string>& t) { return t ? sql::Value(*t) : sql::Value(nullptr); }
} // namespace

// The order must be that of `RecordTable<DBConversation>::columns`, since values are bound by
// position. The compiler cannot notice two swapped integers, such as `lastMessageSeq` and
// `clearedUntilSeq`; they would simply land in each other's column.
std::array<sql::Value, 14> RecordTable<DBConversation>::values(const DBConversation& r) {
    return {sql::integer(r.conversationId), sql::integer(r.convType), sql::integer(r.peerUserId),
            sql::integer(r.groupId),        sql::text(r.lastMessagePreview), sql::integer(r.lastMessageAtMs),
            sql::integer(r.unreadCount),    sql::text(r.title),       sql::boolean(r.isPinned),
            sql::integer(r.pinnedAtMs),     sql::boolean(r.isMuted),  sql::boolean(r.isHidden),
            sql::integer(r.lastMessageSeq), sql::integer(r.clearedUntilSeq)};
}

// Every column here is required, so one NULL or one column left out of the SELECT fails the whole
// record. The order of the columns in the row does not matter, but the initialisers must follow
// the order in which the struct declares its fields.
DBConversation RecordTable<DBConversation>::read(const RowReader& row) {
    return DBConversation{
        .conversationId = row.int64("conversation_id"),
        .convType = row.int32("conv_type"),
        .peerUserId = row.int64("peer_user_id"),
        .groupId = row.int64("group_id"),
        .lastMessagePreview = row.text("last_message_preview"),
        .lastMessageAtMs = row.int64("last_message_at_ms"),
        .unreadCount = row.int32("unread_count"),
        .title = row.text("title"),
        .isPinned = row.boolean("is_pinned"),
        .pinnedAtMs = row.int64("pinned_at_ms"),
        .isMuted = row.boolean("is_muted"),
        .isHidden = row.boolean("is_hidden"),
        .lastMessageSeq = row.int64("last_message_seq"),
        .clearedUntilSeq = row.int64("cleared_until_seq"),
    };
}

// `payload` and `nonce` go out as blobs, and `decodedText` is the one field of the record that may
// become NULL.
std::array<sql::Value, 12> RecordTable<DBMessage>::values(const DBMessage& r) {
    return {sql::integer(r.messageId), sql::integer(r.conversationId), sql::integer(r.senderId),
            sql::integer(r.seq),       sql::integer(r.msgType),        sql::blob(r.payload),
            sql::blob(r.nonce),        sql::integer(r.sentAtMs),       sql::boolean(r.recalled),
            sql::integer(r.editedAtMs), sql::integer(r.parentMessageId), optionalTextValue(r.decodedText)};
}

// `decoded_text` is the only column that may be missing or NULL; the others fail the read,
// including `parent_message_id`, so a message without a parent needs a number there.
DBMessage RecordTable<DBMessage>::read(const RowReader& row) {
    return DBMessage{
        .messageId = row.int64("message_id"),
        .conversationId = row.int64("conversation_id"),
        .senderId = row.int64("sender_id"),
        .seq = row.int64("seq"),
        .msgType = row.int32("msg_type"),
        .payload = row.bytes("payload"),
        .nonce = row.bytes("nonce"),
        .sentAtMs = row.int64("sent_at_ms"),
        .recalled = row.boolean("recalled"),
        .editedAtMs = row.int64("edited_at_ms"),
        .parentMessageId = row.int64("parent_message_id"),
        .decodedText = row.optionalText("decoded_text"),
    };
}

std::array<sql::Value, 4> RecordTable<DBUser>::values(const DBUser& r) {
    return {sql::integer(r.userId), sql::text(r.nickname), sql::text(r.avatarUrl), sql::integer(r.onlineStatus)};
}

DBUser RecordTable<DBUser>::read(const RowReader& row) {
    return DBUser{
        .userId = row.int64("user_id"),
        .nickname = row.text("nickname"),
        .avatarUrl = row.text("avatar_url"),
        .onlineStatus = row.int32("online_status"),
    };
}

std::array<sql::Value, 6> RecordTable<DBFriendship>::values(const DBFriendship& r) {
    return {sql::integer(r.friendshipId), sql::integer(r.userId), sql::integer(r.friendId),
            sql::text(r.remark),          sql::integer(r.status), sql::integer(r.acceptedAtMs)};
}

// The plain table read is the joined read with the column's own name, so both share one field
// list.
DBFriendship RecordTable<DBFriendship>::read(const RowReader& row) { return readFriendship(row, "user_id"); }

// Only the user id column can be renamed. The remaining columns, `status` among them, are looked
// up under their usual names, so a join must expose them unchanged.
DBFriendship readFriendship(const RowReader& row, std::string_view userIdColumn) {
    return DBFriendship{
        .friendshipId = row.int64("friendship_id"),
        .userId = row.int64(userIdColumn),
        .friendId = row.int64("friend_id"),
        .remark = row.text("remark"),
        .status = row.int32("status"),
        .acceptedAtMs = row.int64("accepted_at_ms"),
    };
}

// The first two values form the key, which `saveRecord` splits off by position; they must stay in
// front.
std::array<sql::Value, 7> RecordTable<DBObjectRecord>::values(const DBObjectRecord& r) {
    return {sql::integer(r.typeID),  sql::integer(r.objectID), sql::text(r.schemaHash),
            sql::blob(r.payload),    sql::blob(r.presentMask), sql::boolean(r.deleted),
            sql::integer(r.localUpdatedAtMs)};
}

DBObjectRecord RecordTable<DBObjectRecord>::read(const RowReader& row) {
    return DBObjectRecord{
        .typeID = row.int64("type_id"),
        .objectID = row.int64("object_id"),
        .schemaHash = row.text("schema_hash"),
        .payload = row.bytes("payload"),
        .presentMask = row.bytes("present_mask"),
        .deleted = row.boolean("deleted"),
        .localUpdatedAtMs = row.int64("local_updated_at_ms"),
    };
}

// `domainID` and `streamID` are the key and come first; the four values after them are what an
// update rewrites.
std::array<sql::Value, 6> RecordTable<DBSyncState>::values(const DBSyncState& r) {
    return {sql::integer(r.domainID), sql::integer(r.streamID),  sql::integer(r.position),
            sql::integer(r.state),    sql::integer(r.errorCode), sql::text(r.errorMessage)};
}

DBSyncState RecordTable<DBSyncState>::read(const RowReader& row) {
    return DBSyncState{
        .domainID = row.int64("domain_id"),
        .streamID = row.int64("stream_id"),
        .position = row.int64("position"),
        .state = row.int32("state"),
        .errorCode = row.int32("error_code"),
        .errorMessage = row.text("error_message"),
    };
}

// The key here is a text, `clientRequestID`, bound like any other value.
std::array<sql::Value, 9> RecordTable<DBMediaTask>::values(const DBMediaTask& r) {
    return {sql::text(r.clientRequestID), sql::integer(r.mediaFileID), sql::integer(r.objectID),
            sql::integer(r.headerVersion), sql::blob(r.envelope),      sql::text(r.state),
            sql::boolean(r.retryable),     sql::text(r.localFilePath), sql::text(r.errorMessage)};
}

DBMediaTask RecordTable<DBMediaTask>::read(const RowReader& row) {
    return DBMediaTask{
        .clientRequestID = row.text("client_request_id"),
        .mediaFileID = row.int64("media_file_id"),
        .objectID = row.int64("object_id"),
        .headerVersion = row.int64("header_version"),
        .envelope = row.bytes("envelope"),
        .state = row.text("state"),
        .retryable = row.boolean("retryable"),
        .localFilePath = row.text("local_file_path"),
        .errorMessage = row.text("error_message"),
    };
}

// The prefix is put before each name, not once before the list: columns `a` and `b` with prefix
// `m.` give `m.a, m.b`. An empty span gives an empty string.
std::string joinColumns(std::span<const std::string_view> columns, std::string_view prefix) {
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) out += ", ";
        out += prefix;
        out += columns[i];
    }
    return out;
}

// Puts the key columns last although they come first in the list. For DBSyncState, with six
// columns and two keys, it sets `position`, `state`, `error_code` and `error_message` as
// parameters 1 to 4, then matches `domain_id` and `stream_id` as 5 and 6. At least one key and one
// other column are needed, or the SET or WHERE part is left empty. Names are inserted as they are,
// without quoting.
std::string buildUpdateSql(std::string_view table, std::span<const std::string_view> columns, std::size_t keyCount) {
    std::string sql = "UPDATE " + std::string(table) + " SET ";
    for (std::size_t i = keyCount; i < columns.size(); ++i) {
        if (i > keyCount) sql += ", ";
        sql += std::string(columns[i]) + " = ?";
    }
    sql += " WHERE ";
    for (std::size_t i = 0; i < keyCount; ++i) {
        if (i) sql += " AND ";
        sql += std::string(columns[i]) + " = ?";
    }
    return sql;
}

// Keeps the list order for both names and placeholders, so three columns end in `VALUES (?, ?, ?)`
// and the record's values can be bound without rearranging.
std::string buildInsertSql(std::string_view table, std::span<const std::string_view> columns) {
    std::string sql = "INSERT INTO " + std::string(table) + " (" + joinColumns(columns) + ") VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += i ? ", ?" : "?";
    return sql + ")";
}

} // namespace zuno::storage

/*
 * Keeps conversations, messages and users in one SQLite database, running SQL through a shared
 * sql::Database and turning rows into records. Single changes join an enclosing transaction
 * without a savepoint, while operations of several steps take their own, so they land whole or not
 * at all. Saving a conversation or message first consults the stored clear point, which clearing a
 * history raises, so cleared messages do not return. Change notices are queued with the write and
 * posted once the outermost transaction has committed. The chat list reads pair visible
 * conversations with their newest shown message inside one read, so both reflect the same state.
 */
#include "core/Storage/LocalDatabase.hpp"

#include <algorithm>
#include <limits>
#include <atomic>
#include <string>
#include <unordered_map>

#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabaseSchema.hpp"
#include "core/Storage/ReadModelNotification.hpp"
#include "core/Storage/RecordCoding.hpp"
#include "core/Storage/ShownMessageSql.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

using storage::readRecords;
using storage::saveRecord;
using storage::selectAllSql;

namespace {

// Up to which seq the conversation's history was cleared; 0 when it was not, or is not stored.
std::int64_t clearedUntilSeq(sql::Database& db, std::int64_t conversationId) {
    auto& st = db.prepared("SELECT cleared_until_seq FROM conversations WHERE conversation_id = ?");
    st.bind(1, conversationId);
    std::int64_t cleared = 0;
    // A missing row and a NULL column both fall through to 0, which callers take as never cleared.
    if (st.step() && st.columnType(0) == sql::ColumnType::integer) cleared = st.int64At(0);
    // Stopping at the first row leaves the cached statement running, so it is rewound before the
    // caller writes.
    st.reset();
    return cleared;
}

// The purge statements spell out nine placeholders, so a change in the number of ids here must be
// made there too.
constexpr std::int64_t legacyFixtureIds[] = {101, 102, 103, 104, 105, 106, 107, 108, 109};
// Recorded in local_store_versions once the fixture purge has run on a database.
constexpr const char* legacyFixturePurgeStore = "legacy_chat_fixtures_purge";

std::vector<sql::Value> fixtureArgs() {
    std::vector<sql::Value> args;
    for (auto id : legacyFixtureIds) args.emplace_back(id);
    return args;
}
} // namespace

namespace {
std::string databaseName(const std::optional<std::filesystem::path>& path) {
    // The counter gives each in-memory database of the process its own name (memory:1, then
    // memory:2), so their change notices can be told apart; atomic because databases may be opened
    // on several threads.
    static std::atomic<std::uint64_t> inMemory{0};
    return path ? path->string() : "memory:" + std::to_string(++inMemory);
}
} // namespace

LocalDatabase::LocalDatabase(const std::optional<std::filesystem::path>& path)
    : db_(std::make_unique<sql::Database>(path)), name_(databaseName(path)) {
    // Migration runs before the constructor returns, so the other methods can rely on the current
    // tables; if it throws, no object exists and the connection is closed.
    localDatabaseMigrator().migrate(*db_);
}

LocalDatabase::~LocalDatabase() = default;

std::filesystem::path LocalDatabase::pathForUser(std::int64_t userId) {
    auto dir = paths::dataRoot() / "users" / std::to_string(userId);
    // Asking for the path already creates the user's directory, but not the database file in it.
    paths::ensurePrivateDirectory(dir);
    return dir / "local.db";
}

// An exception from the body undoes its changes and reaches the caller; inside another transaction
// only this body's savepoint is undone.
void LocalDatabase::transaction(const std::function<void()>& body) { db_->write(body); }

// Inside another transaction a failing body keeps its earlier changes until the enclosing one
// rolls back, so a caller must not swallow the exception and carry on.
void LocalDatabase::transactionJoining(const std::function<void()>& body) { db_->writeJoining(body); }

void LocalDatabase::afterCommit(std::function<void()> fn) { db_->afterCommit(std::move(fn)); }

void LocalDatabase::postReadModelChangeAfterCommit(std::vector<std::int64_t> conversationIds,
                                                   std::vector<std::int64_t> messageIds) {
    // The notice owns its name and ids, so it needs nothing from this object when it is posted.
    // Outside a transaction it is posted at once.
    db_->afterCommit([change = ReadModelChange{name_, std::move(conversationIds), std::move(messageIds)}] { change.post(); });
}

// Each of these makes one change (an update, or the insert it falls back to), which SQLite
// undoes by itself when it fails, so inside a transaction they need no savepoint.
void LocalDatabase::upsertConversation(const DBConversation& conversation) {
    db_->writeJoining([&] {
        // A history cleared on this device stays cleared, whatever the server's row says.
        const std::int64_t cleared = clearedUntilSeq(*db_, conversation.conversationId);
        // With 40 stored, an incoming 55 is saved as it is, while an incoming 0 is saved with 40
        // put back: the clear point only moves forward here.
        if (cleared <= conversation.clearedUntilSeq) return saveRecord(*db_, conversation);
        DBConversation kept = conversation;
        kept.clearedUntilSeq = cleared;
        saveRecord(*db_, kept);
    });
}

void LocalDatabase::upsertUser(const DBUser& user) {
    db_->writeJoining([&] { saveRecord(*db_, user); });
}

void LocalDatabase::upsertFriendship(const DBFriendship& friendship) {
    db_->writeJoining([&] { saveRecord(*db_, friendship); });
}

void LocalDatabase::upsertMessage(const DBMessage& message) {
    db_->writeJoining([&] {
        // A message of a history cleared on this device (an edit or recall of it pushed later)
        // is not stored again.
        const std::int64_t cleared = clearedUntilSeq(*db_, message.conversationId);
        // With a clear point of 40, seq 40 is silently dropped and 41 is saved. A clear point of 0
        // lets any seq through.
        if (cleared == 0 || message.seq > cleared) saveRecord(*db_, message);
    });
}

std::vector<DBConversation> LocalDatabase::conversations(bool includeHidden) {
    return db_->read([&] {
        // The SQL text is built once per process. It names no order, so callers must not rely on
        // the order of the rows.
        static const std::string all = selectAllSql<DBConversation>();
        static const std::string visible = all + " WHERE is_hidden = 0";
        return readRecords<DBConversation>(db_->prepared(includeHidden ? all : visible));
    });
}

namespace {

// Of the stored message `m`, whether it speaks for its chat in the list (the user's id is the
// statement's first parameter).
const std::string& speaksForChat() {
    // The 1 fixes the user's id as parameter ?1, and the condition expects the messages table
    // under the alias m; queries that embed it must keep to both.
    static const std::string condition = storage::speaksForChatCondition(1);
    return condition;
}

} // namespace

std::vector<std::pair<DBConversation, std::optional<DBMessage>>> LocalDatabase::conversationsWithLatestMessage(
    std::int64_t userId) {
    return db_->read([&] {
        // This nested read joins the open one, so the conversations and the messages below come
        // from the same snapshot.
        auto rows = conversations(false);
        // The newest shown message of every visible conversation, each found through the
        // (conversation, seq) index.
        static const std::string latestSql =
            selectAllSql<DBMessage>() +
            " WHERE message_id IN (SELECT (SELECT m.message_id FROM messages m WHERE m.conversation_id = c.conversation_id "
            "AND " + speaksForChat() + " ORDER BY m.seq DESC LIMIT 1) FROM conversations c WHERE c.is_hidden = 0)";
        auto& st = db_->prepared(latestSql);
        st.bind(1, userId);
        std::unordered_map<std::int64_t, DBMessage> latest;
        latest.reserve(rows.size());
        for (auto& m : readRecords<DBMessage>(st)) {
            const auto conversationId = m.conversationId;
            // The subquery picks at most one message per conversation, so the map can be keyed by
            // conversation alone.
            latest.insert_or_assign(conversationId, std::move(m));
        }
        std::vector<std::pair<DBConversation, std::optional<DBMessage>>> out;
        out.reserve(rows.size());
        for (auto& row : rows) {
            auto it = latest.find(row.conversationId);
            std::optional<DBMessage> newest;
            // A conversation with no message to show stays in the result, paired with an empty
            // optional.
            if (it != latest.end()) newest = std::move(it->second);
            out.emplace_back(std::move(row), std::move(newest));
        }
        return out;
    });
}

std::vector<std::pair<DBConversation, std::optional<DBMessage>>> LocalDatabase::firstConversationsWithLatestMessage(
    std::int64_t limit, std::int64_t userId) {
    return db_->read([&] {
        static const std::string firstSql =
            selectAllSql<DBConversation>() + " WHERE is_hidden = 0 ORDER BY is_pinned DESC, last_message_at_ms DESC LIMIT ?";
        auto& first = db_->prepared(firstSql);
        first.bind(1, limit);
        // The rows are read in full before the loop, which then runs one indexed lookup per
        // conversation; the cost grows with the limit rather than with the whole list.
        auto rows = readRecords<DBConversation>(first);
        std::vector<std::pair<DBConversation, std::optional<DBMessage>>> out;
        out.reserve(rows.size());
        for (auto& row : rows) {
            auto message = latestShownMessage(row.conversationId, userId);
            out.emplace_back(std::move(row), std::move(message));
        }
        return out;
    });
}

std::optional<DBMessage> LocalDatabase::latestShownMessage(std::int64_t conversationId, std::int64_t userId) {
    return db_->read([&]() -> std::optional<DBMessage> {
        static const std::string sql = selectAllSql<DBMessage>() + " m WHERE m.conversation_id = ?2 AND " +
                                       speaksForChat() + " ORDER BY m.seq DESC LIMIT 1";
        auto& st = db_->prepared(sql);
        // The embedded condition claims ?1 for the user, which is why the conversation is numbered
        // ?2 in the text.
        st.bind(1, userId);
        st.bind(2, conversationId);
        auto rows = readRecords<DBMessage>(st);
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    });
}

std::optional<DBConversation> LocalDatabase::conversation(std::int64_t conversationId) {
    return db_->read([&]() -> std::optional<DBConversation> {
        // There is no filter on is_hidden, so a hidden conversation is found as well.
        static const std::string sql = selectAllSql<DBConversation>() + " WHERE conversation_id = ?";
        auto& st = db_->prepared(sql);
        st.bind(1, conversationId);
        auto rows = readRecords<DBConversation>(st);
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    });
}

std::optional<DBMessage> LocalDatabase::message(std::int64_t messageId) {
    return db_->read([&]() -> std::optional<DBMessage> {
        static const std::string sql = selectAllSql<DBMessage>() + " WHERE message_id = ?";
        auto& st = db_->prepared(sql);
        st.bind(1, messageId);
        auto rows = readRecords<DBMessage>(st);
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
    });
}

std::vector<DBMessage> LocalDatabase::messages(std::int64_t conversationId, std::int64_t limit) {
    auto rows = db_->read([&] {
        static const std::string sql =
            selectAllSql<DBMessage>() + " WHERE conversation_id = ? ORDER BY seq DESC LIMIT ?";
        auto& st = db_->prepared(sql);
        st.bind(1, conversationId);
        st.bind(2, limit);
        return readRecords<DBMessage>(st);
    });
    // Descending order lets LIMIT keep the newest messages, and reversing restores reading order:
    // of seq 1 to 10 with limit 3, the query yields 10, 9, 8 and the caller gets 8, 9, 10.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

void LocalDatabase::purgeLegacyChatFixtures() {
    db_->write([&] {
        // The check and the version mark share one transaction with the deletes: a failed purge
        // leaves no mark and runs again on the next call, a finished one returns here.
        if (localStoreVersion(legacyFixturePurgeStore) >= 1) return;
        auto args = fixtureArgs();
        db_->run("DELETE FROM messages WHERE conversation_id IN (?, ?, ?, ?, ?, ?, ?, ?, ?)", args);
        db_->run("DELETE FROM conversations WHERE conversation_id IN (?, ?, ?, ?, ?, ?, ?, ?, ?)", args);
        db_->run("DELETE FROM sync_cursors WHERE conversation_id IN (?, ?, ?, ?, ?, ?, ?, ?, ?)", args);
        upsertLocalStoreVersion(legacyFixturePurgeStore, 1);
    });
}

void LocalDatabase::deleteConversation(std::int64_t conversationId) {
    // A group the user left stays, with its history: the server's removal of it is that leaving.
    db_->writeJoining([&] {
        // The id is bound twice, once for each placeholder. Only the conversation row is targeted;
        // its messages are not part of this statement.
        db_->run("DELETE FROM conversations WHERE conversation_id = ? AND NOT EXISTS "
                 "(SELECT 1 FROM left_groups WHERE conversation_id = ?)",
                 {conversationId, conversationId});
    });
}

void LocalDatabase::deleteLocalConversation(std::int64_t conversationId) {
    // Several deletes must succeed together, so this takes its own savepoint when nested instead
    // of joining.
    db_->write([&] {
        db_->run("DELETE FROM messages WHERE conversation_id = ?", {conversationId});
        db_->run("DELETE FROM conversations WHERE conversation_id = ?", {conversationId});
        db_->run("DELETE FROM sync_cursors WHERE conversation_id = ?", {conversationId});
        // A group left stays left: a server that still lists it brings it back as such.
        db_->run("DELETE FROM conversation_marks WHERE conversation_id = ?", {conversationId});
        // Registered inside the write, so a rollback drops the notice along with the deletes.
        postReadModelChangeAfterCommit({conversationId}, {});
    });
}

void LocalDatabase::deleteMessage(std::int64_t messageId) {
    db_->writeJoining([&] { db_->run("DELETE FROM messages WHERE message_id = ?", {messageId}); });
}

void LocalDatabase::deleteLocalMessage(std::int64_t messageId) {
    db_->write([&] {
        // This delete joins the write opened here, so the removal and its notice share one fate.
        deleteMessage(messageId);
        postReadModelChangeAfterCommit({}, {messageId});
    });
}

std::int64_t LocalDatabase::clearConversationHistory(std::int64_t conversationId, std::int64_t upToSeq) {
    std::int64_t point = upToSeq;
    transaction([&] {
        auto& st = db_->prepared("SELECT MAX(last_message_seq, cleared_until_seq) FROM conversations WHERE conversation_id = ?");
        st.bind(1, conversationId);
        // The point never falls below what is already known: with upToSeq 30, a last message at 42
        // and an earlier clear at 35, it becomes 42. Without a stored conversation it stays
        // upToSeq.
        if (st.step() && st.columnType(0) == sql::ColumnType::integer) point = std::max(point, st.int64At(0));
        st.reset();
        db_->run("UPDATE conversations SET cleared_until_seq = ? WHERE conversation_id = ?", {point, conversationId});
        // The largest integer as bound covers every stored message of the conversation, whatever
        // its seq.
        deleteMessages(conversationId, std::numeric_limits<std::int64_t>::max());
        // The cursor moves in the same transaction, so it cannot disagree with the clear point
        // after a failure.
        updateSyncCursor(conversationId, point);
    });
    // May be higher than the upToSeq passed in, so callers should go on with this value.
    return point;
}

void LocalDatabase::deleteMessages(std::int64_t conversationId, std::int64_t upToSeq) {
    db_->writeJoining([&] {
        // The bound is inclusive: upToSeq 42 removes 42 and keeps 43. No change notice is queued
        // here.
        db_->run("DELETE FROM messages WHERE conversation_id = ? AND seq <= ?", {conversationId, upToSeq});
    });
}

} // namespace zuno

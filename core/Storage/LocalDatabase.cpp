#include "core/Storage/LocalDatabase.hpp"

#include <algorithm>
#include <string>

#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabaseSchema.hpp"
#include "core/Storage/ReadModelNotification.hpp"
#include "core/Storage/RecordCoding.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

using storage::readRecords;
using storage::saveRecord;
using storage::selectAllSql;

namespace {
constexpr std::int64_t legacyFixtureIds[] = {101, 102, 103, 104, 105, 106, 107, 108, 109};
// Recorded in local_store_versions once the fixture purge has run on a database.
constexpr const char* legacyFixturePurgeStore = "legacy_chat_fixtures_purge";

std::vector<sql::Value> fixtureArgs() {
    std::vector<sql::Value> args;
    for (auto id : legacyFixtureIds) args.emplace_back(id);
    return args;
}
} // namespace

LocalDatabase::LocalDatabase(const std::optional<std::filesystem::path>& path)
    : db_(std::make_unique<sql::Database>(path)) {
    localDatabaseMigrator().migrate(*db_);
}

LocalDatabase::~LocalDatabase() = default;

std::filesystem::path LocalDatabase::pathForUser(std::int64_t userId) {
    auto dir = paths::dataRoot() / "users" / std::to_string(userId);
    paths::ensurePrivateDirectory(dir);
    return dir / "local.db";
}

void LocalDatabase::transaction(const std::function<void()>& body) { db_->write(body); }

void LocalDatabase::transactionJoining(const std::function<void()>& body) { db_->writeJoining(body); }

void LocalDatabase::afterCommit(std::function<void()> fn) { db_->afterCommit(std::move(fn)); }

void LocalDatabase::postReadModelChangeAfterCommit() {
    db_->afterCommit([] { NotificationCenter::defaultCenter().post(localReadModelDidChangeNotification); });
}

// Each of these makes one change (an update, or the insert it falls back to), which SQLite
// undoes by itself when it fails, so inside a transaction they need no savepoint.
void LocalDatabase::upsertConversation(const DBConversation& conversation) {
    db_->writeJoining([&] { saveRecord(*db_, conversation); });
}

void LocalDatabase::upsertUser(const DBUser& user) {
    db_->writeJoining([&] { saveRecord(*db_, user); });
}

void LocalDatabase::upsertFriendship(const DBFriendship& friendship) {
    db_->writeJoining([&] { saveRecord(*db_, friendship); });
}

void LocalDatabase::upsertMessage(const DBMessage& message) {
    db_->writeJoining([&] { saveRecord(*db_, message); });
}

std::vector<DBConversation> LocalDatabase::conversations(bool includeHidden) {
    return db_->read([&] {
        static const std::string all = selectAllSql<DBConversation>();
        static const std::string visible = all + " WHERE is_hidden = 0";
        return readRecords<DBConversation>(db_->prepared(includeHidden ? all : visible));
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
    std::reverse(rows.begin(), rows.end());
    return rows;
}

void LocalDatabase::purgeLegacyChatFixtures() {
    db_->write([&] {
        if (localStoreVersion(legacyFixturePurgeStore) >= 1) return;
        auto args = fixtureArgs();
        db_->run("DELETE FROM messages WHERE conversation_id IN (?, ?, ?, ?, ?, ?, ?, ?, ?)", args);
        db_->run("DELETE FROM conversations WHERE conversation_id IN (?, ?, ?, ?, ?, ?, ?, ?, ?)", args);
        db_->run("DELETE FROM sync_cursors WHERE conversation_id IN (?, ?, ?, ?, ?, ?, ?, ?, ?)", args);
        upsertLocalStoreVersion(legacyFixturePurgeStore, 1);
    });
}

void LocalDatabase::deleteConversation(std::int64_t conversationId) {
    db_->writeJoining([&] { db_->run("DELETE FROM conversations WHERE conversation_id = ?", {conversationId}); });
}

void LocalDatabase::deleteLocalConversation(std::int64_t conversationId) {
    db_->write([&] {
        db_->run("DELETE FROM messages WHERE conversation_id = ?", {conversationId});
        db_->run("DELETE FROM conversations WHERE conversation_id = ?", {conversationId});
        db_->run("DELETE FROM sync_cursors WHERE conversation_id = ?", {conversationId});
        postReadModelChangeAfterCommit();
    });
}

void LocalDatabase::deleteMessage(std::int64_t messageId) {
    db_->writeJoining([&] { db_->run("DELETE FROM messages WHERE message_id = ?", {messageId}); });
}

void LocalDatabase::deleteLocalMessage(std::int64_t messageId) {
    db_->write([&] {
        deleteMessage(messageId);
        postReadModelChangeAfterCommit();
    });
}

void LocalDatabase::deleteMessages(std::int64_t conversationId, std::int64_t upToSeq) {
    db_->writeJoining([&] {
        db_->run("DELETE FROM messages WHERE conversation_id = ? AND seq <= ?", {conversationId, upToSeq});
    });
}

} // namespace zuno

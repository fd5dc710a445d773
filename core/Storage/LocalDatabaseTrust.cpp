// What this device keeps to judge what the server hands it: the peers' keys as first used, and
// which message first carried each sealed body.
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

std::optional<DBPeerKey> LocalDatabase::peerKey(std::int64_t peerUserId) {
    return db_->read([&]() -> std::optional<DBPeerKey> {
        auto& st = db_->prepared(
            "SELECT peer_user_id, public_key, first_seen_at_ms, changed_at_ms FROM peer_keys WHERE peer_user_id = ?");
        st.bind(1, sql::integer(peerUserId));
        std::optional<DBPeerKey> row;
        if (st.step())
            row = DBPeerKey{.peerUserId = st.int64At(0),
                            .publicKey = st.blobAt(1),
                            .firstSeenAtMs = st.int64At(2),
                            .changedAtMs = st.int64At(3)};
        st.reset();
        return row;
    });
}

void LocalDatabase::keepPeerKey(const DBPeerKey& key) {
    db_->write([&] {
        db_->run("INSERT INTO peer_keys (peer_user_id, public_key, first_seen_at_ms, changed_at_ms) VALUES (?, ?, ?, ?) "
                 "ON CONFLICT (peer_user_id) DO UPDATE SET public_key = excluded.public_key, "
                 "first_seen_at_ms = excluded.first_seen_at_ms, changed_at_ms = excluded.changed_at_ms",
                 {sql::integer(key.peerUserId), sql::blob(key.publicKey), sql::integer(key.firstSeenAtMs),
                  sql::integer(key.changedAtMs)});
    });
}

void LocalDatabase::noteMessageSeal(std::int64_t messageId, std::int64_t conversationId, const Bytes& seal) {
    db_->writeJoining([&] {
        db_->run("INSERT OR IGNORE INTO message_seals (message_id, conversation_id, seal) VALUES (?, ?, ?)",
                 {sql::integer(messageId), sql::integer(conversationId), sql::blob(seal)});
    });
}

namespace {

// The message ids one query of a single id argument gives, in its order.
std::vector<std::int64_t> messageIds(sql::Database& db, std::string_view query, std::int64_t argument) {
    return db.read([&] {
        auto& st = db.prepared(query);
        st.bind(1, sql::integer(argument));
        std::vector<std::int64_t> ids;
        while (st.step()) ids.push_back(st.int64At(0));
        st.reset();
        return ids;
    });
}

} // namespace

std::vector<std::int64_t> LocalDatabase::sealSiblings(std::int64_t messageId) {
    return messageIds(*db_,
                      "SELECT s.message_id FROM message_seals m JOIN message_seals s "
                      "ON s.conversation_id = m.conversation_id AND s.seal = m.seal "
                      "WHERE m.message_id = ? ORDER BY s.message_id",
                      messageId);
}

std::vector<std::int64_t> LocalDatabase::repeatedSeals(std::int64_t conversationId) {
    return messageIds(*db_,
                      "SELECT s.message_id FROM message_seals s WHERE s.conversation_id = ? AND EXISTS "
                      "(SELECT 1 FROM message_seals e WHERE e.conversation_id = s.conversation_id "
                      "AND e.seal = s.seal AND e.message_id < s.message_id) ORDER BY s.message_id",
                      conversationId);
}

bool LocalDatabase::noteKeptOutMessage(std::int64_t messageId, std::int64_t conversationId, std::int64_t senderId,
                                       const std::string& reason) {
    return db_->write([&] {
        return db_->run("INSERT OR IGNORE INTO kept_out_messages (message_id, conversation_id, sender_id, reason) "
                        "VALUES (?, ?, ?, ?)",
                        {sql::integer(messageId), sql::integer(conversationId), sql::integer(senderId), sql::text(reason)}) > 0;
    });
}

} // namespace zuno

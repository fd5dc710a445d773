// The key notices a direct chat shows until its safety code was looked at, and the peer each
// sealed direct chat was first sealed for.
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

// The WHERE on the upsert lets just one case overwrite a stored notice: stored unconfirmed 1,
// incoming 0. With 0 stored, or 1 on both sides, nothing is written and the first peer and time
// remain. So a confirmed change is never turned back into an unconfirmed one.
void LocalDatabase::keepKeyNotice(const DBKeyNotice& notice) {
    db_->write([&] {
        db_->run("INSERT INTO key_notices (conversation_id, peer_user_id, noticed_at_ms, unconfirmed) VALUES (?, ?, ?, ?) "
                 "ON CONFLICT (conversation_id) DO UPDATE SET peer_user_id = excluded.peer_user_id, "
                 "noticed_at_ms = excluded.noticed_at_ms, unconfirmed = 0 "
                 "WHERE key_notices.unconfirmed <> 0 AND excluded.unconfirmed = 0",
                 {sql::integer(notice.conversationId), sql::integer(notice.peerUserId), sql::integer(notice.noticedAtMs),
                  sql::boolean(notice.unconfirmed)});
    });
}

void LocalDatabase::keepChangedPeerKey(const DBPeerKey& key, const DBKeyNotice& notice) {
    // The new key is never kept without its notice: a restart in between would forget the change.
    db_->write([&] {
        // Both calls open a write of their own, which joins this transaction. If the second
        // throws, the key stored by the first is undone with it.
        keepPeerKey(key);
        keepKeyNotice(notice);
    });
}

std::vector<DBKeyNotice> LocalDatabase::keyNotices() {
    return db_->read([&] {
        auto& st = db_->prepared(
            "SELECT conversation_id, peer_user_id, noticed_at_ms, unconfirmed FROM key_notices ORDER BY conversation_id");
        std::vector<DBKeyNotice> rows;
        while (st.step())
            rows.push_back(DBKeyNotice{.conversationId = st.int64At(0),
                                       .peerUserId = st.int64At(1),
                                       .noticedAtMs = st.int64At(2),
                                       .unconfirmed = st.int64At(3) != 0});
        st.reset();
        return rows;
    });
}

// The number of deleted rows gives the answer, so a second call for the same chat returns false.
bool LocalDatabase::dropKeyNotice(std::int64_t conversationId) {
    return db_->write([&] { return db_->run("DELETE FROM key_notices WHERE conversation_id = ?", {sql::integer(conversationId)}) > 0; });
}

// The first peer stays because a conflicting insert is ignored. A call naming another peer changes
// nothing and does not tell the caller; read sealedDirectChatPeer to learn which one holds.
void LocalDatabase::keepSealedDirectChat(std::int64_t conversationId, std::int64_t peerUserId) {
    db_->write([&] {
        db_->run("INSERT OR IGNORE INTO sealed_direct_chats (conversation_id, peer_user_id) VALUES (?, ?)",
                 {sql::integer(conversationId), sql::integer(peerUserId)});
    });
}

std::optional<std::int64_t> LocalDatabase::sealedDirectChatPeer(std::int64_t conversationId) {
    return db_->read([&]() -> std::optional<std::int64_t> {
        auto& st = db_->prepared("SELECT peer_user_id FROM sealed_direct_chats WHERE conversation_id = ?");
        st.bind(1, sql::integer(conversationId));
        // Stays empty when no peer was kept for the chat, which differs from a stored id of 0.
        std::optional<std::int64_t> peer;
        if (st.step()) peer = st.int64At(0);
        st.reset();
        return peer;
    });
}

} // namespace zuno

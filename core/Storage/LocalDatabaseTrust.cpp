// What this device keeps to judge what the server hands it: the peers' keys as first used, which
// message first carried each sealed body, what this device sealed and sent itself, and which
// bodies did not open where it held a key.
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

// An empty result means that no key is kept for this peer. The row is copied out before the
// statement is reset.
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

// Replaces the whole row when the peer already has one, the first-seen time included. A caller
// recording a changed key must pass the old first-seen time along if it is to survive.
void LocalDatabase::keepPeerKey(const DBPeerKey& key) {
    db_->write([&] {
        db_->run("INSERT INTO peer_keys (peer_user_id, public_key, first_seen_at_ms, changed_at_ms) VALUES (?, ?, ?, ?) "
                 "ON CONFLICT (peer_user_id) DO UPDATE SET public_key = excluded.public_key, "
                 "first_seen_at_ms = excluded.first_seen_at_ms, changed_at_ms = excluded.changed_at_ms",
                 {sql::integer(key.peerUserId), sql::blob(key.publicKey), sql::integer(key.firstSeenAtMs),
                  sql::integer(key.changedAtMs)});
    });
}

// Writes two notes in one write: the seal this message carried, and the message that carried this
// seal first. Both ignore a second insert, so the first note stands. If seal S comes with message
// 7 and then with 9, both messages get a row in message_seals while first_seals keeps S with 7,
// and messageTrust then reports 9 as repeated.
void LocalDatabase::noteMessageSeal(std::int64_t messageId, std::int64_t conversationId, const Bytes& seal) {
    db_->write([&] {
        db_->run("INSERT OR IGNORE INTO message_seals (message_id, conversation_id, seal) VALUES (?, ?, ?)",
                 {sql::integer(messageId), sql::integer(conversationId), sql::blob(seal)});
        db_->run("INSERT OR IGNORE INTO first_seals (seal, message_id) VALUES (?, ?)", {sql::blob(seal), sql::integer(messageId)});
    });
}

// Claims the seal for this message and then reads back who holds it. The result equals messageId
// when the claim is new or was already its own, and names the earlier carrier otherwise: with S
// held by 7, an edit of 9 returns 7. The edit's seal does not go into message_seals, which keeps
// the one the message came with.
std::int64_t LocalDatabase::noteEditSeal(std::int64_t messageId, const Bytes& seal) {
    return db_->write([&] {
        db_->run("INSERT OR IGNORE INTO first_seals (seal, message_id) VALUES (?, ?)", {sql::blob(seal), sql::integer(messageId)});
        auto& st = db_->prepared("SELECT message_id FROM first_seals WHERE seal = ?");
        st.bind(1, sql::blob(seal));
        const std::int64_t first = st.step() ? st.int64At(0) : messageId;
        st.reset();
        return first;
    });
}

// Works both ways: true marks the message, false removes an earlier mark, so a body that opens
// later is no longer counted as unopened.
void LocalDatabase::noteUnopenedBody(std::int64_t messageId, std::int64_t conversationId, bool unopened) {
    db_->writeJoining([&] {
        if (unopened)
            db_->run("INSERT OR REPLACE INTO unopened_bodies (message_id, conversation_id) VALUES (?, ?)",
                     {sql::integer(messageId), sql::integer(conversationId)});
        else
            db_->run("DELETE FROM unopened_bodies WHERE message_id = ?", {sql::integer(messageId)});
    });
}

namespace {

// Whether one query of the given arguments gives a row.
bool exists(sql::Database& db, std::string_view query, std::initializer_list<sql::Value> arguments) {
    // Values are bound by position starting at 1, so their order must follow the placeholders in
    // the query. It is also called inside a running read or write, as from noteOwnMessage.
    return db.read([&] {
        auto& st = db.prepared(query);
        int index = 1;
        for (const auto& argument : arguments) st.bind(index++, argument);
        const bool found = st.step();
        st.reset();
        return found;
    });
}

} // namespace

void LocalDatabase::noteSealedConversation(std::int64_t conversationId) {
    db_->writeJoining([&] {
        db_->run("INSERT OR IGNORE INTO sealed_conversations (conversation_id) VALUES (?)", {sql::integer(conversationId)});
    });
}

bool LocalDatabase::isSealedConversation(std::int64_t conversationId) {
    return exists(*db_, "SELECT 1 FROM sealed_conversations WHERE conversation_id = ?", {sql::integer(conversationId)});
}

// The note carries no conversation, so a body sealed here for one chat is recognised in every
// other chat too.
void LocalDatabase::noteOwnSeal(const Bytes& seal) {
    db_->writeJoining([&] { db_->run("INSERT OR IGNORE INTO own_seals (seal) VALUES (?)", {sql::blob(seal)}); });
}

bool LocalDatabase::isOwnSeal(const Bytes& seal) {
    return exists(*db_, "SELECT 1 FROM own_seals WHERE seal = ?", {sql::blob(seal)});
}

void LocalDatabase::noteOwnMessage(std::int64_t messageId, std::int64_t conversationId, const Bytes& bodyDigest) {
    db_->writeJoining([&] {
        // The row count tells a new note from a repeated one. A repeat keeps the first digest and
        // announces no change.
        const bool noted = db_->run("INSERT OR IGNORE INTO own_messages (message_id, conversation_id, body_digest) VALUES (?, ?, ?)",
                                    {sql::integer(messageId), sql::integer(conversationId), sql::blob(bodyDigest)}) > 0;
        // The message's own push may have been kept before the answer that notes it: it was read
        // then as not sent here, and is read again, with its chat's preview, now that it is.
        if (noted && exists(*db_, "SELECT 1 FROM messages WHERE message_id = ?", {sql::integer(messageId)}))
            postReadModelChangeAfterCommit({conversationId}, {messageId});
    });
}

// Removes the sent-here note when the message turns out to hold other words than were sent. With
// digest A noted, a call with A keeps the row and returns false, and a call with B deletes it and
// returns true. Notes without a digest cannot be compared and stay.
bool LocalDatabase::dropOwnMessageUnlessBody(std::int64_t messageId, const Bytes& bodyDigest) {
    return db_->write([&] {
        return db_->run("DELETE FROM own_messages WHERE message_id = ? AND body_digest IS NOT NULL AND body_digest <> ?",
                        {sql::integer(messageId), sql::blob(bodyDigest)}) > 0;
    });
}

// A message can hold several digests, one for each different edit, so madeEdit recognises an
// earlier edit as well as the latest.
void LocalDatabase::noteOwnEdit(std::int64_t messageId, const Bytes& digest) {
    db_->writeJoining([&] {
        db_->run("INSERT OR IGNORE INTO own_edits (message_id, digest) VALUES (?, ?)",
                 {sql::integer(messageId), sql::blob(digest)});
    });
}

bool LocalDatabase::madeEdit(std::int64_t messageId, const Bytes& digest) {
    return exists(*db_, "SELECT 1 FROM own_edits WHERE message_id = ? AND digest = ?",
                  {sql::integer(messageId), sql::blob(digest)});
}

// Answers in the order of the given ids, with one entry for each, so the result lines up with the
// input. An id without notes gets four false flags.
std::vector<DBMessageTrust> LocalDatabase::messageTrust(const std::vector<std::int64_t>& messageIds) {
    return db_->read([&] {
        // The sealed-here and repeated flags are reached through message_seals, so they hold only
        // once the message's seal has been noted there. For a message not yet noted,
        // arrivingMessageTrust compares the seal itself.
        auto& st = db_->prepared(
            "SELECT EXISTS (SELECT 1 FROM unopened_bodies WHERE message_id = ?1), "
            "EXISTS (SELECT 1 FROM message_seals s JOIN own_seals o ON o.seal = s.seal WHERE s.message_id = ?1), "
            "EXISTS (SELECT 1 FROM own_messages WHERE message_id = ?1), "
            "EXISTS (SELECT 1 FROM message_seals s JOIN first_seals f ON f.seal = s.seal "
            "WHERE s.message_id = ?1 AND f.message_id <> ?1)");
        std::vector<DBMessageTrust> out;
        out.reserve(messageIds.size());
        for (auto id : messageIds) {
            st.bind(1, sql::integer(id));
            // A SELECT of EXISTS terms without a FROM clause gives exactly one row, so there is a
            // row to read even for an unknown id.
            st.step();
            out.push_back(DBMessageTrust{.messageId = id,
                                         .unopened = st.int64At(0) != 0,
                                         .sealedHere = st.int64At(1) != 0,
                                         .sentHere = st.int64At(2) != 0,
                                         .repeated = st.int64At(3) != 0});
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this must come before the next id is bound.
            st.reset();
        }
        return out;
    });
}

// Judges a message before its own notes are written. The unopened flag is taken from the caller,
// and the rest is looked up by id, seal and digest. When both the note and the caller have a
// digest, they must agree for the message to count as sent here. With A noted, an arriving B gives
// false, while a null digest gives true on the id alone.
DBMessageTrust LocalDatabase::arrivingMessageTrust(std::int64_t messageId, const Bytes* seal, bool unopened,
                                                   const Bytes* bodyDigest) {
    DBMessageTrust trust{.messageId = messageId, .unopened = unopened};
    db_->read([&] {
        auto& st = db_->prepared(
            "SELECT EXISTS (SELECT 1 FROM own_seals WHERE seal = ?2), "
            "EXISTS (SELECT 1 FROM own_messages WHERE message_id = ?1 AND (?3 IS NULL OR body_digest IS NULL OR body_digest = ?3)), "
            "EXISTS (SELECT 1 FROM first_seals WHERE seal = ?2 AND message_id <> ?1)");
        st.bind(1, sql::integer(messageId));
        // A missing seal is bound as NULL, which equals nothing in SQL, so neither seal lookup can
        // match.
        st.bind(2, seal ? sql::blob(*seal) : sql::Value(nullptr));
        st.bind(3, bodyDigest ? sql::blob(*bodyDigest) : sql::Value(nullptr));
        st.step();
        trust.sealedHere = seal && st.int64At(0) != 0;
        trust.sentHere = st.int64At(1) != 0;
        trust.repeated = seal && st.int64At(2) != 0;
        st.reset();
    });
    return trust;
}

// Gathers the notes on one message in a single read, so the three queries see the same state.
// Fields whose row is missing keep their defaults.
DBBodyNotes LocalDatabase::bodyNotes(std::int64_t messageId) {
    return db_->read([&] {
        DBBodyNotes notes;
        auto& sealed = db_->prepared("SELECT seal, conversation_id FROM message_seals WHERE message_id = ?");
        sealed.bind(1, sql::integer(messageId));
        if (sealed.step()) {
            notes.seal = sealed.blobAt(0);
            notes.sealedIn = sealed.int64At(1);
        }
        sealed.reset();
        auto& sent = db_->prepared("SELECT conversation_id, body_digest FROM own_messages WHERE message_id = ?");
        sent.bind(1, sql::integer(messageId));
        // A set sentIn is what tells that a sent-here note exists. MessageLedger::refusedAnswer
        // skips the comparison of words when sentDigest is empty.
        if (sent.step()) {
            notes.sentIn = sent.int64At(0);
            notes.sentDigest = sent.blobAt(1);
        }
        sent.reset();
        auto& flags = db_->prepared("SELECT EXISTS (SELECT 1 FROM unopened_bodies WHERE message_id = ?1), "
                                    "EXISTS (SELECT 1 FROM kept_out_messages WHERE message_id = ?1)");
        flags.bind(1, sql::integer(messageId));
        flags.step();
        notes.unopened = flags.int64At(0) != 0;
        notes.keptOut = flags.int64At(1) != 0;
        flags.reset();
        return notes;
    });
}

// Returns true only the first time a message is kept out. A later call leaves the first reason in
// place and returns false, so a caller can tell a new case from a known one.
bool LocalDatabase::noteKeptOutMessage(std::int64_t messageId, std::int64_t conversationId, std::int64_t senderId,
                                       const std::string& reason) {
    return db_->write([&] {
        return db_->run("INSERT OR IGNORE INTO kept_out_messages (message_id, conversation_id, sender_id, reason) "
                        "VALUES (?, ?, ?, ?)",
                        {sql::integer(messageId), sql::integer(conversationId), sql::integer(senderId), sql::text(reason)}) > 0;
    });
}

} // namespace zuno

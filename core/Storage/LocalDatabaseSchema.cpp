#include "core/Storage/LocalDatabaseSchema.hpp"

namespace zuno {

namespace {

void createV1(sql::Database& db) {
    db.execute(R"SQL(
CREATE TABLE IF NOT EXISTS schema_migrations (
    version INTEGER PRIMARY KEY,
    applied_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_cursors (
    conversation_id INTEGER PRIMARY KEY,
    last_seq INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS conversations (
    conversation_id INTEGER PRIMARY KEY,
    conv_type INTEGER NOT NULL DEFAULT 0,
    peer_user_id INTEGER NOT NULL DEFAULT 0,
    group_id INTEGER NOT NULL DEFAULT 0,
    last_message_preview TEXT NOT NULL DEFAULT '',
    last_message_at_ms INTEGER NOT NULL DEFAULT 0,
    unread_count INTEGER NOT NULL DEFAULT 0,
    title TEXT NOT NULL DEFAULT '',
    is_pinned BOOLEAN NOT NULL DEFAULT 0,
    pinned_at_ms INTEGER NOT NULL DEFAULT 0,
    is_muted BOOLEAN NOT NULL DEFAULT 0,
    is_hidden BOOLEAN NOT NULL DEFAULT 0,
    last_message_seq INTEGER NOT NULL DEFAULT 0,
    cleared_until_seq INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS users (
    user_id INTEGER PRIMARY KEY,
    nickname TEXT NOT NULL DEFAULT '',
    avatar_url TEXT NOT NULL DEFAULT '',
    online_status INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS friendships (
    friendship_id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL,
    friend_id INTEGER NOT NULL,
    remark TEXT NOT NULL DEFAULT '',
    status INTEGER NOT NULL DEFAULT 0,
    accepted_at_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS messages (
    message_id INTEGER PRIMARY KEY,
    conversation_id INTEGER NOT NULL,
    sender_id INTEGER NOT NULL DEFAULT 0,
    seq INTEGER NOT NULL DEFAULT 0,
    msg_type INTEGER NOT NULL DEFAULT 0,
    payload BLOB NOT NULL DEFAULT X'',
    nonce BLOB NOT NULL DEFAULT X'',
    sent_at_ms INTEGER NOT NULL DEFAULT 0,
    recalled BOOLEAN NOT NULL DEFAULT 0,
    edited_at_ms INTEGER NOT NULL DEFAULT 0,
    parent_message_id INTEGER NOT NULL DEFAULT 0,
    decoded_text TEXT
);
CREATE INDEX IF NOT EXISTS messages_conv_seq_idx ON messages (conversation_id, seq);
CREATE VIRTUAL TABLE IF NOT EXISTS messages_fts USING fts5(
    decoded_text,
    content='messages',
    content_rowid='message_id',
    tokenize='trigram'
);
)SQL");
    db.execute("CREATE TRIGGER IF NOT EXISTS messages_ai AFTER INSERT ON messages BEGIN\n"
               "    INSERT INTO messages_fts(rowid, decoded_text)\n"
               "    VALUES (new.message_id, new.decoded_text);\n"
               "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS messages_au AFTER UPDATE ON messages BEGIN\n"
               "    INSERT INTO messages_fts(messages_fts, rowid, decoded_text)\n"
               "    VALUES ('delete', old.message_id, old.decoded_text);\n"
               "    INSERT INTO messages_fts(rowid, decoded_text)\n"
               "    VALUES (new.message_id, new.decoded_text);\n"
               "END;");
    db.execute("CREATE TRIGGER IF NOT EXISTS messages_ad AFTER DELETE ON messages BEGIN\n"
               "    INSERT INTO messages_fts(messages_fts, rowid, decoded_text)\n"
               "    VALUES ('delete', old.message_id, old.decoded_text);\n"
               "END;");
}

void createObjectSyncFoundationTables(sql::Database& db) {
    db.execute(R"SQL(
CREATE TABLE IF NOT EXISTS object_records (
    type_id INTEGER NOT NULL,
    object_id INTEGER NOT NULL,
    schema_hash TEXT NOT NULL DEFAULT '',
    payload BLOB NOT NULL,
    deleted BOOLEAN NOT NULL DEFAULT 0,
    local_updated_at_ms INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (type_id, object_id)
);
CREATE TABLE IF NOT EXISTS sync_states (
    domain_id INTEGER NOT NULL,
    stream_id INTEGER NOT NULL,
    position INTEGER NOT NULL DEFAULT 0,
    state INTEGER NOT NULL DEFAULT 0,
    error_code INTEGER NOT NULL DEFAULT 0,
    error_message TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (domain_id, stream_id)
);
CREATE TABLE IF NOT EXISTS read_model_generations (
    model_name TEXT PRIMARY KEY,
    active_generation INTEGER NOT NULL DEFAULT 0,
    rebuilding_generation INTEGER NOT NULL DEFAULT 0,
    state INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS local_store_versions (
    store_name TEXT PRIMARY KEY,
    version INTEGER NOT NULL DEFAULT 0,
    applied_at_ms INTEGER NOT NULL DEFAULT 0
);
)SQL");
}

void addPresentMask(sql::Database& db) {
    db.execute("ALTER TABLE object_records ADD COLUMN present_mask BLOB NOT NULL DEFAULT X''");
}

void dropDeletedObjectRecords(sql::Database& db) { db.execute("DELETE FROM object_records WHERE deleted = 1"); }

void createMediaTaskTable(sql::Database& db) {
    db.execute(R"SQL(
CREATE TABLE IF NOT EXISTS media_tasks (
    client_request_id TEXT PRIMARY KEY,
    media_file_id INTEGER NOT NULL DEFAULT 0,
    object_id INTEGER NOT NULL DEFAULT 0,
    header_version INTEGER NOT NULL DEFAULT 0,
    envelope BLOB NOT NULL DEFAULT X'',
    state TEXT NOT NULL DEFAULT 'failedPermanent',
    retryable BOOLEAN NOT NULL DEFAULT 0,
    local_file_path TEXT NOT NULL DEFAULT '',
    error_message TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS media_tasks_state_idx ON media_tasks (state);
)SQL");
}

void createOutboxTable(sql::Database& db) {
    db.execute(R"SQL(
CREATE TABLE IF NOT EXISTS outbox_messages (
    position INTEGER PRIMARY KEY AUTOINCREMENT,
    client_request_id TEXT NOT NULL UNIQUE,
    conversation_id INTEGER NOT NULL,
    kind TEXT NOT NULL,
    status TEXT NOT NULL,
    text TEXT NOT NULL DEFAULT '',
    reply_to_message_id INTEGER NOT NULL DEFAULT 0,
    media_file TEXT NOT NULL DEFAULT '',
    media_mime TEXT NOT NULL DEFAULT ''
);
)SQL");
}

void addOutboxDetails(sql::Database& db) {
    db.execute("ALTER TABLE outbox_messages ADD COLUMN details TEXT NOT NULL DEFAULT ''");
}

// What this device has judged of what the server handed it: the keys it sealed with, which
// message first carried each sealed body, and the messages it kept out of their chats. None of it
// is read model, so none of it goes when messages or conversations are deleted.
void createTrustTables(sql::Database& db) {
    db.execute(R"SQL(
CREATE TABLE IF NOT EXISTS peer_keys (
    peer_user_id INTEGER PRIMARY KEY,
    public_key BLOB NOT NULL,
    first_seen_at_ms INTEGER NOT NULL DEFAULT 0,
    changed_at_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS message_seals (
    message_id INTEGER PRIMARY KEY,
    conversation_id INTEGER NOT NULL,
    seal BLOB NOT NULL
);
CREATE INDEX IF NOT EXISTS message_seals_conv_seal_idx ON message_seals (conversation_id, seal, message_id);
CREATE TABLE IF NOT EXISTS kept_out_messages (
    message_id INTEGER PRIMARY KEY,
    conversation_id INTEGER NOT NULL,
    sender_id INTEGER NOT NULL,
    reason TEXT NOT NULL
);
)SQL");
}

// The list's first screen is read before the rest at start-up: in list order, straight from an
// index rather than by sorting every conversation.
void createListOrderIndex(sql::Database& db) {
    db.execute("CREATE INDEX IF NOT EXISTS conversations_list_order_idx ON conversations (is_hidden, is_pinned DESC, "
               "last_message_at_ms DESC)");
}

// What this device keeps of its own judgement beside the trust tables: the key notices a chat
// shows until its safety code was looked at, the direct chats it sealed for (and their peer), and
// every member the server has listed for each group. A database written before has its sealed
// chats read from the kept keys and the conversations it holds.
void createKeyNoticesAndGroupMembers(sql::Database& db) {
    db.execute(R"SQL(
CREATE TABLE IF NOT EXISTS key_notices (
    conversation_id INTEGER PRIMARY KEY,
    peer_user_id INTEGER NOT NULL,
    noticed_at_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sealed_direct_chats (
    conversation_id INTEGER PRIMARY KEY,
    peer_user_id INTEGER NOT NULL
);
INSERT OR IGNORE INTO sealed_direct_chats (conversation_id, peer_user_id)
    SELECT conversation_id, peer_user_id FROM conversations
    WHERE conv_type != 2 AND peer_user_id > 0 AND peer_user_id IN (SELECT peer_user_id FROM peer_keys);
CREATE TABLE IF NOT EXISTS group_members (
    conversation_id INTEGER NOT NULL,
    user_id INTEGER NOT NULL,
    position INTEGER NOT NULL DEFAULT 0,
    listed INTEGER NOT NULL DEFAULT 1,
    is_owner INTEGER NOT NULL DEFAULT 0,
    nickname TEXT NOT NULL DEFAULT '',
    avatar_url TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (conversation_id, user_id)
);
)SQL");
}

// What the user set on this device for a conversation, beyond what the server's rows carry: its
// pin and mute, and the groups the user left (kept with their history). Not read model: a
// server row written over a conversation leaves them as they are.
void createDeviceConversationMarks(sql::Database& db) {
    db.execute(R"SQL(
CREATE TABLE IF NOT EXISTS conversation_marks (
    conversation_id INTEGER PRIMARY KEY,
    is_pinned BOOLEAN NOT NULL DEFAULT 0,
    is_muted BOOLEAN NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS left_groups (
    conversation_id INTEGER PRIMARY KEY,
    left_at_ms INTEGER NOT NULL DEFAULT 0,
    member_count INTEGER NOT NULL DEFAULT 0
);
)SQL");
}

// What this device keeps to tell what it made from what the server made: the message that first
// carried each sealed body (edits included), the bodies it sealed and the messages and edits it
// sent, the bodies that did not open in a chat it held a key for, and those chats.
void createOwnBodyTables(sql::Database& db) {
    db.execute(R"SQL(
CREATE TABLE IF NOT EXISTS first_seals (
    conversation_id INTEGER NOT NULL,
    seal BLOB NOT NULL,
    message_id INTEGER NOT NULL,
    PRIMARY KEY (conversation_id, seal)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS own_seals (
    conversation_id INTEGER NOT NULL,
    seal BLOB NOT NULL,
    PRIMARY KEY (conversation_id, seal)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS own_messages (
    message_id INTEGER PRIMARY KEY,
    conversation_id INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS own_edits (
    message_id INTEGER NOT NULL,
    digest BLOB NOT NULL,
    PRIMARY KEY (message_id, digest)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS unopened_bodies (
    message_id INTEGER PRIMARY KEY,
    conversation_id INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sealed_conversations (
    conversation_id INTEGER PRIMARY KEY
);
)SQL");
    // Seals met before keep the rule they were judged by: the lowest id carried each first.
    db.execute("INSERT OR IGNORE INTO first_seals (conversation_id, seal, message_id) "
               "SELECT conversation_id, seal, MIN(message_id) FROM message_seals GROUP BY conversation_id, seal");
    db.execute("INSERT OR IGNORE INTO sealed_conversations (conversation_id) SELECT DISTINCT conversation_id FROM message_seals");
    // Nothing tells which of the messages held before came from this device: none of them is
    // marked as coming from elsewhere.
    db.execute("INSERT OR IGNORE INTO own_messages (message_id, conversation_id) SELECT message_id, conversation_id FROM messages");
}

// When this device made a conversation, kept with its marks: a group made here with no message
// yet keeps its place in the list across restarts (the server's row has no time for it).
void addConversationMadeTimes(sql::Database& db) {
    db.execute("ALTER TABLE conversation_marks ADD COLUMN made_at_ms INTEGER NOT NULL DEFAULT 0");
}

// One direct-chat key serves every conversation with the same person, so a sealed body is one
// message wherever it comes: which message carried it first, and which bodies this device sealed,
// are kept once for the whole store. The notes kept per conversation before are merged (the lowest
// id of a body's carriers first, as they were judged). A message acknowledged to a send keeps a
// digest of the body sent; those noted before have none and stay as they were.
void keepSealsPerStore(sql::Database& db) {
    db.execute(R"SQL(
ALTER TABLE first_seals RENAME TO first_seals_by_conversation;
CREATE TABLE first_seals (
    seal BLOB NOT NULL PRIMARY KEY,
    message_id INTEGER NOT NULL
) WITHOUT ROWID;
INSERT OR IGNORE INTO first_seals (seal, message_id)
    SELECT seal, MIN(message_id) FROM first_seals_by_conversation GROUP BY seal;
DROP TABLE first_seals_by_conversation;
ALTER TABLE own_seals RENAME TO own_seals_by_conversation;
CREATE TABLE own_seals (
    seal BLOB NOT NULL PRIMARY KEY
) WITHOUT ROWID;
INSERT OR IGNORE INTO own_seals (seal) SELECT DISTINCT seal FROM own_seals_by_conversation;
DROP TABLE own_seals_by_conversation;
ALTER TABLE own_messages ADD COLUMN body_digest BLOB;
)SQL");
}

// A key notice says whether the peer's key changed or could not be had; one kept before says a
// change, as it did then.
void addKeyNoticeReason(sql::Database& db) {
    db.execute("ALTER TABLE key_notices ADD COLUMN unconfirmed INTEGER NOT NULL DEFAULT 0");
}

} // namespace

sql::Migrator localDatabaseMigrator() {
    sql::Migrator m;
    m.registerStep("v1", createV1);
    m.registerStep("v2_object_sync_foundation", createObjectSyncFoundationTables);
    m.registerStep("v3_object_records_present_mask", addPresentMask);
    m.registerStep("v4_object_records_physical_delete", dropDeletedObjectRecords);
    m.registerStep("v5_media_tasks", createMediaTaskTable);
    m.registerStep("v6_outbox_messages", createOutboxTable);
    m.registerStep("v7_outbox_message_details", addOutboxDetails);
    m.registerStep("v8_peer_keys_and_message_seals", createTrustTables);
    m.registerStep("v9_conversation_list_order_index", createListOrderIndex);
    m.registerStep("v10_key_notices_and_group_members", createKeyNoticesAndGroupMembers);
    m.registerStep("v11_device_conversation_marks_and_left_groups", createDeviceConversationMarks);
    m.registerStep("v12_own_bodies_and_unopened_bodies", createOwnBodyTables);
    m.registerStep("v13_conversation_made_times", addConversationMadeTimes);
    m.registerStep("v14_seals_per_store_and_sent_bodies", keepSealsPerStore);
    m.registerStep("v15_key_notice_reasons", addKeyNoticeReason);
    return m;
}

} // namespace zuno

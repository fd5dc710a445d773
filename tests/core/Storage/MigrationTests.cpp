#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <fstream>
#include <set>

#include "core/Storage/DatabaseError.hpp"
#include "core/Storage/LocalDatabaseSchema.hpp"
#include "tests/core/Storage/StorageTestSupport.hpp"

namespace zuno {
namespace {

using namespace testing_storage;
using ::testing::ElementsAreArray;

const std::vector<std::string> allSteps = {"v1", "v2_object_sync_foundation", "v3_object_records_present_mask",
                                           "v4_object_records_physical_delete", "v5_media_tasks",
                                           "v6_outbox_messages", "v7_outbox_message_details",
                                           "v8_peer_keys_and_message_seals", "v9_conversation_list_order_index",
                                           "v10_key_notices_and_group_members",
                                           "v11_device_conversation_marks_and_left_groups",
                                           "v12_own_bodies_and_unopened_bodies", "v13_conversation_made_times",
                                           "v14_seals_per_store_and_sent_bodies", "v15_key_notice_reasons"};

std::set<std::string> schemaObjects(sql::Database& db, const std::string& type) {
    return db.read([&] {
        std::set<std::string> names;
        auto& st = db.prepared("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'");
        st.bind(1, type);
        while (st.step()) names.insert(st.textAt(0));
        st.reset();
        return names;
    });
}

TEST(LocalDatabaseMigrations, FreshInMemoryDatabaseHasTheWholeSchemaAndSharesNothing) {
    LocalDatabase a(std::nullopt);
    LocalDatabase b(std::nullopt);
    EXPECT_THAT(sql::Migrator::appliedSteps(a.connection()), ElementsAreArray(allSteps));

    auto tables = schemaObjects(a.connection(), "table");
    for (const char* t : {"schema_migrations", "sync_cursors", "conversations", "users", "friendships", "messages",
                          "object_records", "sync_states", "read_model_generations", "local_store_versions",
                          "media_tasks", "messages_fts", "outbox_messages", "peer_keys", "message_seals",
                          "kept_out_messages", "key_notices", "sealed_direct_chats", "group_members",
                          "conversation_marks", "left_groups", "first_seals", "own_seals", "own_messages",
                          "own_edits", "unopened_bodies", "sealed_conversations"})
        EXPECT_TRUE(tables.count(t)) << t;
    EXPECT_EQ(schemaObjects(a.connection(), "index"),
              (std::set<std::string>{"messages_conv_seq_idx", "media_tasks_state_idx", "message_seals_conv_seal_idx",
                                     "conversations_list_order_idx"}));
    EXPECT_EQ(schemaObjects(a.connection(), "trigger"),
              (std::set<std::string>{"messages_ai", "messages_au", "messages_ad"}));

    a.upsertMessage(textMessage(1, 10, 1, "only in a"));
    EXPECT_EQ(a.messages(10).size(), 1u);
    EXPECT_TRUE(b.messages(10).empty());
    EXPECT_TRUE(b.searchMessages("only in a", 0).empty());
}

// A file left at each earlier schema version, with rows of that version, reaches the current
// version on open and keeps its rows; tombstoned object records disappear exactly when the
// physical-delete step runs.
TEST(LocalDatabaseMigrations, EachEarlierVersionUpgradesAndKeepsItsRows) {
    for (std::size_t applied = 1; applied < allSteps.size(); ++applied) {
        SCOPED_TRACE("file migrated through " + allSteps[applied - 1]);
        auto path = freshDirectory("upgrade") / "local.db";
        {
            sql::Database raw(path);
            localDatabaseMigrator().migrate(raw, allSteps[applied - 1]);
            ASSERT_EQ(sql::Migrator::appliedSteps(raw).size(), applied);
            raw.write([&] {
                raw.run("INSERT INTO conversations (conversation_id, title) VALUES (5, 'old chat')");
                raw.run("INSERT INTO messages (message_id, conversation_id, seq, msg_type, decoded_text) "
                        "VALUES (50, 5, 1, 1, 'remember the milk')");
                raw.run("INSERT INTO sync_cursors (conversation_id, last_seq) VALUES (5, 42)");
                if (applied >= 2) {
                    raw.run("INSERT INTO object_records (type_id, object_id, payload, deleted) "
                            "VALUES (20, 1, X'0102', 0), (20, 2, X'03', 1)");
                    raw.run("INSERT INTO sync_states (domain_id, stream_id, position) VALUES (1, 9, 77)");
                }
                if (applied >= 3)
                    raw.run("UPDATE object_records SET present_mask = X'FF' WHERE object_id = 1");
                if (applied >= 6)
                    raw.run("INSERT INTO outbox_messages (client_request_id, conversation_id, kind, status, text) "
                            "VALUES ('kept', 5, 'text', 'queued', 'still to send')");
                if (applied >= 8) {
                    // A direct chat whose peer's key was kept.
                    raw.run("UPDATE conversations SET conv_type = 1, peer_user_id = 9 WHERE conversation_id = 5");
                    raw.run("INSERT INTO peer_keys (peer_user_id, public_key) VALUES (9, X'09')");
                    // A sealed body met twice before the record of first carriers: the higher id came first.
                    raw.run("INSERT INTO message_seals (message_id, conversation_id, seal) VALUES (61, 5, X'AA'), (60, 5, X'AA')");
                }
                // From the version that keeps sealed chats on, the app wrote the row itself.
                if (applied >= 10) {
                    raw.run("INSERT INTO sealed_direct_chats (conversation_id, peer_user_id) VALUES (5, 9)");
                    // The chat's peer's key changed, and the person has not looked at its code.
                    raw.run("INSERT INTO key_notices (conversation_id, peer_user_id, noticed_at_ms) VALUES (5, 9, 1)");
                }
                // The user pinned the chat.
                if (applied >= 11)
                    raw.run("INSERT INTO conversation_marks (conversation_id, is_pinned, is_muted) VALUES (5, 1, 0)");
                // From the version that keeps what the device judged of bodies on, it wrote those
                // too. Seal notes kept per conversation: a second chat with the same person met the
                // first chat's body again (70), one of its own (71), and one this device sealed.
                if (applied >= 12) {
                    raw.run("INSERT INTO sealed_conversations (conversation_id) VALUES (5)");
                    raw.run("INSERT INTO own_messages (message_id, conversation_id) VALUES (50, 5)");
                    raw.run("INSERT INTO message_seals (message_id, conversation_id, seal) "
                            "VALUES (70, 6, X'AA'), (71, 6, X'BB'), (72, 6, X'CC')");
                }
                if (applied >= 12 && applied < 14) {
                    raw.run("INSERT INTO first_seals (conversation_id, seal, message_id) VALUES (5, X'AA', 60)");
                    raw.run("INSERT INTO first_seals (conversation_id, seal, message_id) VALUES (6, X'AA', 70), (6, X'BB', 71)");
                    raw.run("INSERT INTO own_seals (conversation_id, seal) VALUES (5, X'CC'), (6, X'CC')");
                }
                // From the version that keeps them once for the store, the app noted each body once.
                if (applied >= 14) {
                    raw.run("INSERT INTO first_seals (seal, message_id) VALUES (X'AA', 60), (X'BB', 71)");
                    raw.run("INSERT INTO own_seals (seal) VALUES (X'CC')");
                }
            });
        }
        LocalDatabase db(path);
        EXPECT_THAT(sql::Migrator::appliedSteps(db.connection()), ElementsAreArray(allSteps));

        auto conversations = db.conversations();
        ASSERT_EQ(conversations.size(), 1u);
        EXPECT_EQ(conversations[0].title, "old chat");
        EXPECT_EQ(db.getSyncCursor(5), 42);
        auto hits = db.searchMessages("milk", 0);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].messageId, 50);

        if (applied >= 2) {
            auto kept = db.objectRecord(20, 1);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->payload, (Bytes{1, 2}));
            EXPECT_EQ(kept->presentMask, applied >= 3 ? Bytes{0xFF} : Bytes{});
            // The physical-delete step removes tombstones once; one written after it ran stays.
            bool deleteStepPending = applied < 4;
            EXPECT_EQ(scalarInt(db.connection(), "SELECT COUNT(*) FROM object_records WHERE object_id = 2"),
                      deleteStepPending ? 0 : 1);
            EXPECT_EQ(db.syncState(1, 9)->position, 77);
        }
        if (applied >= 6) {
            // An unsent row kept before its details column existed still goes out.
            auto outbox = db.outboxMessages();
            ASSERT_EQ(outbox.size(), 1u);
            EXPECT_EQ(outbox[0].text, "still to send");
            EXPECT_EQ(outbox[0].details, "");
        }
        // A chat sealed before the sealed chats were kept is known as one, with its peer.
        EXPECT_EQ(db.sealedDirectChatPeer(5), applied >= 8 ? std::optional<std::int64_t>(9) : std::nullopt);
        // The tables of what this device judged take rows (those made at this version start empty).
        EXPECT_EQ(db.peerKey(9).has_value(), applied >= 8);
        const std::vector<DBKeyNotice> kept{DBKeyNotice{.conversationId = 5, .peerUserId = 9, .noticedAtMs = 1}};
        EXPECT_EQ(db.keyNotices(), applied >= 10 ? kept : std::vector<DBKeyNotice>())
            << "a notice kept before it said why tells of a change, as it did";
        EXPECT_TRUE(db.groupMembers().empty());
        db.keepPeerKey(DBPeerKey{.peerUserId = 9, .publicKey = Bytes(32, 9), .firstSeenAtMs = 1});
        EXPECT_EQ(db.peerKey(9)->publicKey, Bytes(32, 9));
        db.noteMessageSeal(50, 5, Bytes{1});
        EXPECT_FALSE(db.messageTrust({50}).front().repeated);
        // Seals met before keep the rule they were judged by (the lowest id first), the chat they
        // were met in counts as sealed, and the messages held before are not taken for another
        // device's.
        if (applied >= 8) {
            EXPECT_FALSE(db.messageTrust({60}).front().repeated);
            EXPECT_TRUE(db.messageTrust({61}).front().repeated);
            EXPECT_TRUE(db.isSealedConversation(5));
        }
        EXPECT_TRUE(db.messageTrust({50}).front().sentHere);
        EXPECT_FALSE(db.messageTrust({99}).front().sentHere);
        // The seal notes become the whole store's, each keeping its first carrier; a send noted
        // before bodies were is not taken back by any body.
        if (applied >= 12) {
            const auto trust = db.messageTrust({60, 70, 71, 72});
            EXPECT_FALSE(trust[0].repeated);
            EXPECT_TRUE(trust[1].repeated) << "the first chat's body met again in the second";
            EXPECT_FALSE(trust[2].repeated);
            EXPECT_TRUE(trust[3].sealedHere);
            EXPECT_EQ(scalarInt(db.connection(), "SELECT COUNT(*) FROM own_seals"), 1);
        }
        EXPECT_FALSE(db.dropOwnMessageUnlessBody(50, Bytes(32, 1)));
        EXPECT_TRUE(db.messageTrust({50}).front().sentHere);
        DBMediaTask task;
        task.clientRequestID = "r1";
        task.state = "uploading";
        db.upsertMediaTask(task);
        EXPECT_EQ(db.mediaTasks().size(), 1u);
        // So do the user's marks of conversations; a pin kept before the made times were keeps
        // its conversation as not made here.
        const auto pinned = applied >= 11 ? std::vector<DBConversationMarks>{{5, true, false, 0}} : std::vector<DBConversationMarks>{};
        EXPECT_EQ(db.conversationMarks(), pinned);
        EXPECT_TRUE(db.leftGroups().empty());
        db.keepConversationMarks({.conversationId = 5, .isPinned = true, .isMuted = false});
        db.noteLeftGroup({.conversationId = 5, .leftAtMs = 1, .memberCount = 2});
        db.deleteConversation(5);
        EXPECT_EQ(db.conversations().size(), 1u) << "the group left keeps its row";
    }
}

TEST(LocalDatabaseMigrations, ReopeningRunsNoStepAgain) {
    auto path = freshDirectory("reopen") / "local.db";
    { LocalDatabase first(path); }
    {
        sql::Database raw(path);
        // The physical-delete step would remove this row if it ran a second time.
        raw.write([&] {
            raw.run("INSERT INTO object_records (type_id, object_id, payload, deleted) VALUES (20, 3, X'', 1)");
        });
    }
    LocalDatabase second(path);
    EXPECT_EQ(scalarInt(second.connection(), "SELECT COUNT(*) FROM object_records WHERE deleted = 1"), 1);
    EXPECT_THAT(sql::Migrator::appliedSteps(second.connection()), ElementsAreArray(allSteps));
}

TEST(LocalDatabaseMigrations, FailingStepRollsBackAndIsRetriedOnNextOpen) {
    auto path = freshDirectory("failing") / "local.db";
    {
        sql::Database raw(path);
        localDatabaseMigrator().migrate(raw, "v2_object_sync_foundation");
        // Makes the present-mask step fail: the column already exists.
        raw.write([&] { raw.run("ALTER TABLE object_records ADD COLUMN present_mask BLOB"); });
    }
    EXPECT_THROW(LocalDatabase{path}, sql::DatabaseError);
    {
        sql::Database raw(path);
        EXPECT_EQ(sql::Migrator::appliedSteps(raw).size(), 2u);
        raw.write([&] { raw.run("ALTER TABLE object_records DROP COLUMN present_mask"); });
    }
    LocalDatabase db(path);
    EXPECT_THAT(sql::Migrator::appliedSteps(db.connection()), ElementsAreArray(allSteps));
}

TEST(LocalDatabaseMigrations, FirstStepObjectsWithoutTheirRecordStillOpen) {
    auto path = freshDirectory("unrecorded") / "local.db";
    {
        sql::Database raw(path);
        localDatabaseMigrator().migrate(raw, "v1");
        raw.write([&] { raw.run("DELETE FROM schema_steps"); });
    }
    LocalDatabase db(path);
    db.upsertMessage(textMessage(1, 1, 1, "still indexed"));
    EXPECT_EQ(db.searchMessages("indexed", 0).size(), 1u);
}

TEST(LocalDatabaseMigrations, NonDatabaseFileFailsToOpen) {
    auto path = freshDirectory("garbage") / "local.db";
    std::ofstream(path) << std::string(4096, 'x');
    EXPECT_THROW(LocalDatabase{path}, sql::DatabaseError);
}

mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

TEST(LocalDatabaseFiles, DatabaseAndCompanionsArePrivateAndPerUser) {
    auto pathA = LocalDatabase::pathForUser(1001);
    auto pathB = LocalDatabase::pathForUser(1002);
    EXPECT_NE(pathA.parent_path(), pathB.parent_path());
    EXPECT_EQ(pathA.filename(), "local.db");
    EXPECT_EQ(modeOf(pathA.parent_path()), 0700u);

    LocalDatabase db(pathA);
    DBConversation conversation;
    conversation.conversationId = 1;
    db.upsertConversation(conversation);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        auto p = std::filesystem::path(pathA.string() + suffix);
        ASSERT_TRUE(std::filesystem::exists(p)) << p;
        EXPECT_EQ(modeOf(p), 0600u) << p;
    }
}

TEST(LocalDatabaseFiles, ExistingLooseFileIsTightened) {
    auto path = freshDirectory("loose") / "local.db";
    { LocalDatabase first(path); }
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    LocalDatabase db(path);
    EXPECT_EQ(modeOf(path), 0600u);
}

// A link planted in local.db's place must not steer our writes or our chmod to another file,
// nor create one where a dangling link points.
TEST(LocalDatabaseFiles, SymlinkInPlaceOfTheDatabaseIsRefused) {
    for (bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "link to a database" : "dangling link");
        auto dir = freshDirectory("symlink");
        auto target = dir / "elsewhere.db";
        if (targetExists) {
            { LocalDatabase other(target); }
            ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
        }
        std::filesystem::create_symlink(target, dir / "local.db");
        EXPECT_THROW(LocalDatabase{dir / "local.db"}, sql::DatabaseError);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "local.db"));
        if (targetExists) {
            EXPECT_EQ(modeOf(target), 0644u);
            LocalDatabase other(target);
            EXPECT_TRUE(other.conversations().empty());
        } else {
            EXPECT_FALSE(std::filesystem::exists(target));
        }
    }
}

} // namespace
} // namespace zuno

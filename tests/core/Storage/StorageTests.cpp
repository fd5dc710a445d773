/*
 * Drives the local database through its public calls and checks the outcome by reading back, by
 * searching and by raw SQL on the same connection. The raw SQL also forces states the record types
 * cannot express, such as out-of-range numbers, a refusing trigger or a transaction ended early.
 * Later tests cover what must hold across calls: notifications wait for the commit, a failed write
 * leaves nothing behind, and threads or a second connection see whole transactions. The last ones
 * check that sync state, media tasks and the outbox are replaced, ordered and deleted as their
 * callers expect.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <thread>

#include <sqlite3.h>

#include "core/Storage/DatabaseError.hpp"
#include "core/Storage/RecordCoding.hpp"
#include "platform/foundation/Date.hpp"
#include "tests/core/Storage/StorageTestSupport.hpp"

namespace zuno {
namespace {

using namespace testing_storage;

// The user the messages of textMessage are from, who searches them.
constexpr std::int64_t user = 7;

// GoogleTest builds a new fixture object for each test, so every test gets its own LocalDatabase;
// the exact row counts below rely on starting with empty tables.
class LocalDatabaseStorage : public ::testing::Test {
protected:
    LocalDatabase db{std::nullopt};
    // This is the connection db itself works on, so raw statements see its writes and can act
    // inside its transactions.
    sql::Database& raw() { return db.connection(); }
};

// Fields not set here keep their defaults; a test that needs a peer, a time or a last seq sets it
// on the result.
DBConversation conversation(std::int64_t id, std::string title = "", bool hidden = false) {
    DBConversation c;
    c.conversationId = id;
    c.convType = 1;
    c.title = std::move(title);
    c.isHidden = hidden;
    return c;
}

TEST_F(LocalDatabaseStorage, RecordsRoundTripEveryField) {
    // Values sit at the edges of their types. The lowest 32-bit number is written as a subtraction
    // because 2147483648 does not fit an int before the minus sign is applied.
    DBConversation c{.conversationId = 9, .convType = 3, .peerUserId = -4, .groupId = 8,
                     .lastMessagePreview = "预览", .lastMessageAtMs = 0, .unreadCount = -2147483647 - 1,
                     .title = "", .isPinned = true, .pinnedAtMs = 123, .isMuted = false, .isHidden = false,
                     .lastMessageSeq = INT64_MAX, .clearedUntilSeq = 3};
    db.upsertConversation(c);
    EXPECT_EQ(db.conversations(), std::vector<DBConversation>{c});

    // Above the conversation's cleared point, which hides what lies at or below it.
    DBMessage m{.messageId = 77, .conversationId = 9, .senderId = 5, .seq = 4, .msgType = 2, .payload = {},
                .nonce = {}, .sentAtMs = 1, .recalled = true, .editedAtMs = 0, .parentMessageId = 70,
                .decodedText = std::nullopt};
    db.upsertMessage(m);
    EXPECT_EQ(db.messages(9), std::vector<DBMessage>{m});
    // Empty bytes are zero-length blobs and empty text is '', never NULL.
    EXPECT_EQ(scalarText(raw(), "SELECT typeof(payload) || typeof(nonce) || typeof(decoded_text) FROM messages"),
              "blobblobnull");
    // typeof names the stored type, so a title saved as NULL would give "null" here even though
    // both might read back as an empty string.
    EXPECT_EQ(scalarText(raw(), "SELECT typeof(title) FROM conversations"), "text");

    DBUser u{.userId = 5, .nickname = "阿明", .avatarUrl = "", .onlineStatus = 2};
    DBFriendship f{.friendshipId = 1, .userId = 1, .friendId = 5, .remark = "", .status = 1, .acceptedAtMs = 9};
    db.upsertUser(u);
    db.upsertFriendship(f);
    // The result pairs the user with the friendship whose friendId is that user's id, 5 in both
    // records.
    auto contacts = db.searchContacts("阿明");
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].first, u);
    EXPECT_EQ(contacts[0].second, f);
}

// Takes one message id through new text, no text, text again and deletion. After each step the
// search must match just what the row holds at that moment, so stale index entries would show up
// here.
TEST_F(LocalDatabaseStorage, UpsertReplacesTheRowInPlaceAndReindexesItsText) {
    db.upsertMessage(textMessage(1, 10, 1, "first words"));
    EXPECT_EQ(db.searchMessages("first", user).size(), 1u);

    db.upsertMessage(textMessage(1, 10, 1, "second words"));
    EXPECT_EQ(scalarInt(raw(), "SELECT COUNT(*) FROM messages"), 1);
    EXPECT_TRUE(db.searchMessages("first", user).empty());
    EXPECT_EQ(db.searchMessages("second", user).size(), 1u);

    // An upsert without text must also take the old text out of the index, including "words",
    // which both earlier versions contained.
    db.upsertMessage(textMessage(1, 10, 1, std::nullopt));
    EXPECT_FALSE(db.messages(10).at(0).decodedText);
    EXPECT_TRUE(db.searchMessages("second", user).empty());
    EXPECT_TRUE(db.searchMessages("words", user).empty());

    db.upsertMessage(textMessage(1, 10, 1, "third words"));
    EXPECT_EQ(db.searchMessages("third", user).size(), 1u);
    db.deleteMessage(1);
    EXPECT_TRUE(db.searchMessages("third", user).empty());
    // A two-letter term is tried as well as the whole word, so a short search cannot turn up the
    // deleted row either.
    EXPECT_TRUE(db.searchMessages("th", user).empty());
}

TEST_F(LocalDatabaseStorage, ReadingFailsOnUndecodableValuesAndAcceptsAnyNonzeroBool) {
    db.upsertConversation(conversation(1, "a"));
    // A bool field of the record cannot carry 2, so raw SQL has to put it there.
    raw().write([&] { raw().run("UPDATE conversations SET is_pinned = 2, is_muted = 0"); });
    auto rows = db.conversations();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].isPinned);
    EXPECT_FALSE(rows[0].isMuted);

    db.upsertConversation(conversation(2, "b"));
    // 4294967296 is 2^32, whose low 32 bits are zero. Cutting it down to an Int32 would give a
    // believable count of 0, so the reader has to check the range. Row 1 is still valid, yet the
    // read must not return it alone.
    raw().write([&] { raw().run("UPDATE conversations SET unread_count = 4294967296 WHERE conversation_id = 2"); });
    try {
        db.conversations();
        FAIL() << "an Int32 column out of range must fail the whole read";
    } catch (const sql::DatabaseError& e) {
        EXPECT_EQ(e.kind(), sql::DatabaseError::Kind::decoding);
    }

    // A NULL in a required column fails; no default takes its place.
    raw().read([&] {
        // Selecting constants lets the reader meet a NULL without a table having to accept one.
        auto& st = raw().prepared("SELECT 1 AS user_id, NULL AS nickname, '' AS avatar_url, 0 AS online_status");
        EXPECT_THROW(storage::readRecords<DBUser>(st), sql::DatabaseError);
    });
    // Extra columns are ignored; decoded_text may be missing altogether.
    raw().read([&] {
        // The extra column comes first, so a reader that went by position would take 'extra' for
        // the message id. Columns have to be matched by name.
        auto& st = raw().prepared("SELECT 'extra' AS other, 3 AS message_id, 4 AS conversation_id, 0 AS sender_id, "
                                  "0 AS seq, 1 AS msg_type, X'' AS payload, X'' AS nonce, 0 AS sent_at_ms, "
                                  "0 AS recalled, 0 AS edited_at_ms, 0 AS parent_message_id");
        auto rows = storage::readRecords<DBMessage>(st);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].messageId, 3);
        EXPECT_FALSE(rows[0].decodedText);
    });
}

TEST_F(LocalDatabaseStorage, MessagesAreTheNewestBySeqOldestFirst) {
    std::vector<int> seqs(250);
    std::iota(seqs.begin(), seqs.end(), 1);
    // Shuffling keeps insertion order from passing for seq order, and the fixed seed makes a
    // failure repeatable.
    std::shuffle(seqs.begin(), seqs.end(), std::mt19937(7));
    db.transaction([&] {
        for (int s : seqs) db.upsertMessage(textMessage(1000 - s, 5, s, "m"));  // ids run against seq
    });
    // Its seq of 999 would put it at the end of the page if the query did not filter by
    // conversation.
    db.upsertMessage(textMessage(5000, 6, 999, "other conversation"));

    auto page = db.messages(5);
    // Without a limit argument the page holds 200 messages. Of seqs 1 to 250 the newest 200 are 51
    // to 250, returned with 51 first.
    ASSERT_EQ(page.size(), 200u);
    EXPECT_EQ(page.front().seq, 51);
    EXPECT_EQ(page.back().seq, 250);
    EXPECT_TRUE(std::is_sorted(page.begin(), page.end(), [](auto& a, auto& b) { return a.seq < b.seq; }));
    // A limit of 3 picks 250, 249 and 248 as the newest and turns them round, so 248 leads. A
    // limit of 0 gives an empty page.
    EXPECT_EQ(db.messages(5, 3).front().seq, 248);
    EXPECT_TRUE(db.messages(5, 0).empty());
    EXPECT_TRUE(db.messages(404).empty());
}

TEST_F(LocalDatabaseStorage, HiddenConversationsAreListedOnlyOnRequest) {
    db.upsertConversation(conversation(1, "shown"));
    db.upsertConversation(conversation(2, "hidden", true));
    EXPECT_EQ(db.conversations().size(), 1u);
    EXPECT_EQ(db.conversations().at(0).conversationId, 1);
    EXPECT_EQ(db.conversations(true).size(), 2u);
}

TEST_F(LocalDatabaseStorage, TheFirstConversationsComeInListOrderWithTheirNewestMessages) {
    struct Row {
        std::int64_t id, atMs;
        bool pinned, hidden;
    };
    // Conversation 3 leads because it is pinned, although its time of 100 is old. The unpinned
    // ones follow by time: 2 at 900, 6 at 700, 1 at 500, and 5 at 0, which the limit of 4 cuts
    // off. Conversation 4 has the newest time but is hidden, so it must not use up a place.
    const Row rows[] = {{1, 500, false, false}, {2, 900, false, false}, {3, 100, true, false},
                        {4, 950, false, true},  {5, 0, false, false},   {6, 700, false, false}};
    // The messages are the peer's (7), read by the user 1.
    for (const auto& r : rows) {
        auto c = conversation(r.id, "c" + std::to_string(r.id), r.hidden);
        c.peerUserId = 7;
        c.lastMessageAtMs = r.atMs;
        c.isPinned = r.pinned;
        db.upsertConversation(c);
    }
    db.upsertMessage(textMessage(20, 2, 1, "older"));
    db.upsertMessage(textMessage(21, 2, 2, "newest of 2"));
    db.upsertMessage(textMessage(30, 3, 1, "only of 3"));

    const auto first = db.firstConversationsWithLatestMessage(4, 1);
    std::vector<std::int64_t> ids;
    for (const auto& [c, latest] : first) ids.push_back(c.conversationId);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 2, 6, 1})) << "pinned first, then the newest; hidden ones never";
    ASSERT_TRUE(first[0].second && first[1].second);
    EXPECT_EQ(first[0].second->decodedText, "only of 3");
    EXPECT_EQ(first[1].second->decodedText, "newest of 2");
    // Conversation 6 has no stored message; it must still be listed, with an empty optional, and
    // not be dropped by the lookup of the newest message.
    EXPECT_FALSE(first[2].second.has_value());
    // A limit above the number of rows returns the five visible conversations out of six.
    EXPECT_EQ(db.firstConversationsWithLatestMessage(100, 1).size(), 5u);

    // The first screen is read along an index in list order, not by sorting every conversation.
    const auto plan = db.connection().read([&] {
        std::string steps;
        // The plan is text made for people, and column 3 of each row holds the description of a
        // step. The steps are joined so the checks below can search them all at once.
        auto& st = db.connection().prepared("EXPLAIN QUERY PLAN SELECT conversation_id FROM conversations WHERE is_hidden = 0 "
                                            "ORDER BY is_pinned DESC, last_message_at_ms DESC LIMIT 4");
        while (st.step()) steps += st.textAt(3) + "\n";
        st.reset();
        return steps;
    });
    EXPECT_THAT(plan, ::testing::HasSubstr("conversations_list_order_idx"));
    // SQLite reports "USE TEMP B-TREE" when it has to sort rows itself, so its absence shows that
    // the index already delivers the order.
    EXPECT_THAT(plan, ::testing::Not(::testing::HasSubstr("TEMP B-TREE")));
}

TEST_F(LocalDatabaseStorage, LegacyFixturePurgeRunsOncePerDatabase) {
    // The ids probe both ends of the purged range: 101 and 109 go, while their neighbours 100 and
    // 110 must stay.
    for (std::int64_t id : {100, 101, 105, 109, 110}) {
        db.upsertConversation(conversation(id));
        db.upsertMessage(textMessage(id * 10, id, 1, "fixture text"));
        db.updateSyncCursor(id, 3);
    }
    db.purgeLegacyChatFixtures();
    std::vector<std::int64_t> left;
    for (auto& c : db.conversations()) left.push_back(c.conversationId);
    // Sorted by id so the comparison does not depend on the order of the conversation list.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::int64_t>{100, 110}));
    // The purge has to take the messages and the sync cursor with the conversation; a cursor that
    // is gone reads as 0.
    for (std::int64_t id : {101, 105, 109}) {
        EXPECT_TRUE(db.messages(id).empty()) << id;
        EXPECT_EQ(db.getSyncCursor(id), 0) << id;
    }
    EXPECT_EQ(db.messages(100).size(), 1u);
    EXPECT_EQ(db.getSyncCursor(110), 3);

    // A real conversation that later takes one of those ids survives later reloads.
    db.upsertConversation(conversation(105, "real"));
    // The second call must delete nothing, which leaves 100, 110 and the new 105.
    db.purgeLegacyChatFixtures();
    EXPECT_EQ(db.conversations().size(), 3u);
}

TEST_F(LocalDatabaseStorage, DeletionsRemoveTheirRowsAndOnlyLocalOnesNotify) {
    // Stores twelve messages with ids 101 to 112 and seqs 1 to 12, so an id is its seq plus 100 in
    // the checks below.
    auto seed = [&] {
        db.upsertConversation(conversation(1, "one"));
        for (int s = 1; s <= 12; ++s) db.upsertMessage(textMessage(100 + s, 1, s, "hello there " + std::to_string(s)));
        db.updateSyncCursor(1, 12);
    };
    seed();
    ReadModelChangeCounter counter;

    // This removes the conversation row alone; its twelve messages stay until they are deleted by
    // a call of their own.
    db.deleteConversation(1);
    EXPECT_TRUE(db.conversations().empty());
    EXPECT_EQ(db.messages(1).size(), 12u);

    // The bound is inclusive: seqs 1 to 10 go, 11 and 12 remain.
    db.deleteMessages(1, 10);
    auto rest = db.messages(1);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].seq, 11);

    // Id 111 is seq 11. Three deletions have now run without a posting, since none of them was a
    // local one.
    db.deleteMessage(111);
    EXPECT_EQ(counter.count(), 0);

    db.deleteLocalMessage(112);
    EXPECT_EQ(counter.count(), 1);
    EXPECT_TRUE(db.messages(1).empty());
    db.deleteLocalMessage(999);  // no row: still no error, still announced
    EXPECT_EQ(counter.count(), 2);

    // The counter is alive during this second seeding. The count of 3 expected below leaves room
    // for the local deletion alone, so upserts and cursor updates must not post.
    seed();
    db.deleteLocalConversation(1);
    EXPECT_EQ(counter.count(), 3);
    EXPECT_TRUE(db.conversations(true).empty());
    EXPECT_TRUE(db.messages(1).empty());
    // The cursor goes with the conversation, and the search index must lose the message text too,
    // for long and short terms alike.
    EXPECT_EQ(db.getSyncCursor(1), 0);
    EXPECT_TRUE(db.searchMessages("hello there", user).empty());
    EXPECT_TRUE(db.searchMessages("he", user).empty());
}

// A history cleared on this device stays cleared: the server's rows do not lower the point, the
// cursor passes it, and a message at or below it (an edit pushed later) is not stored again.
TEST_F(LocalDatabaseStorage, AClearedHistoryStaysClearedWhateverComesLater) {
    auto row = conversation(1, "one");
    // The row knows of seq 12 while the stored messages end at 10. Clearing up to 10 must
    // therefore reach 12, or messages 11 and 12 could still appear when they arrive.
    row.lastMessageSeq = 12;
    db.upsertConversation(row);
    for (int s = 1; s <= 10; ++s) db.upsertMessage(textMessage(100 + s, 1, s, "hello there " + std::to_string(s)));
    db.upsertMessage(textMessage(200, 2, 3, "another chat"));

    EXPECT_EQ(db.clearConversationHistory(1, 10), 12) << "up to the last message the row knows of";
    EXPECT_TRUE(db.messages(1).empty());
    EXPECT_TRUE(db.searchMessages("hello there", user).empty());
    EXPECT_EQ(db.messages(2).size(), 1u) << "other chats keep theirs";
    EXPECT_EQ(db.getSyncCursor(1), 12);
    EXPECT_EQ(db.conversation(1)->clearedUntilSeq, 12);

    // This row carries the default clearedUntilSeq, so a plain overwrite would lose the stored
    // point of 12.
    db.upsertConversation(row);  // the server's row, which knows no clearing
    EXPECT_EQ(db.conversation(1)->clearedUntilSeq, 12);
    // Seqs 5 and 12 lie below and exactly at the point, so both are dropped without an error. Seq
    // 13 is the first one stored again.
    db.upsertMessage(textMessage(105, 1, 5, "edited later"));
    db.upsertMessage(textMessage(112, 1, 12, "the last one again"));
    EXPECT_TRUE(db.messages(1).empty());
    db.upsertMessage(textMessage(113, 1, 13, "new"));
    ASSERT_EQ(db.messages(1).size(), 1u);
    EXPECT_EQ(db.messages(1)[0].messageId, 113);
    // A chat without a stored row is cleared up to the point given.
    EXPECT_EQ(db.clearConversationHistory(2, 3), 3);
    EXPECT_TRUE(db.messages(2).empty());
    EXPECT_EQ(db.getSyncCursor(2), 3);
}

TEST_F(LocalDatabaseStorage, TransactionCommitsTogetherOrNotAtAllAndDefersNotifications) {
    db.upsertConversation(conversation(1, "one"));
    db.upsertMessage(textMessage(5, 1, 1, "keep me"));
    ReadModelChangeCounter counter;

    // The body's exception must reach the caller after the rollback. The local deletion inside it
    // would have posted, so the count also shows that a pending notification is dropped together
    // with the writes.
    EXPECT_THROW(db.transaction([&] {
        db.upsertMessage(textMessage(6, 1, 2, "rolled back"));
        db.deleteLocalMessage(5);
        EXPECT_EQ(counter.count(), 0) << "posted before commit";
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(db.messages(1).size(), 1u);
    EXPECT_TRUE(db.searchMessages("rolled back", user).empty());
    // Finding the old text again shows that the search index was rolled back along with the
    // message row.
    EXPECT_EQ(db.searchMessages("keep me", user).size(), 1u);

    db.transaction([&] {
        db.upsertMessage(textMessage(6, 1, 2, "committed"));
        db.deleteLocalMessage(5);
        // A failing inner operation that the body handles leaves none of its own writes behind.
        try {
            // The inner transaction undoes its own message and its deletion of the conversation,
            // while message 6 and the deletion of message 5 belong to the outer one and survive.
            db.transaction([&] {
                db.upsertMessage(textMessage(7, 1, 3, "inner"));
                db.deleteLocalConversation(1);
                throw std::runtime_error("inner failure");
            });
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(counter.count(), 0);
    });
    // One posting, for the deletion of message 5; the undone inner deletion must not add a second.
    EXPECT_EQ(counter.count(), 1);
    auto rows = db.messages(1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].messageId, 6);
    EXPECT_EQ(db.conversations().size(), 1u);
}

// SQLite ends a transaction by itself after some errors (a full disk, I/O); a body that caught
// such an error must not go on writing in autocommit mode, where each write would land alone.
TEST_F(LocalDatabaseStorage, WritesAfterTheTransactionEndedUnderneathFailAndLandNothing) {
    EXPECT_THROW(db.transaction([&] {
        db.upsertMessage(textMessage(1, 1, 1, "first"));
        // Ends the transaction behind the wrapper's back, as SQLite would after such an error. The
        // first message is lost at this point.
        raw().execute("ROLLBACK");
        try {
            db.upsertMessage(textMessage(2, 1, 2, "second"));
        } catch (const sql::DatabaseError& e) {
            EXPECT_EQ(e.code(), SQLITE_ABORT_ROLLBACK);
        }
        // Not caught here, so the failure leaves the body and reaches the outer EXPECT_THROW.
        db.upsertMessage(textMessage(3, 1, 3, "third"));
    }),
                 sql::DatabaseError);
    EXPECT_TRUE(db.messages(1).empty());
    // Once the failed transaction has been left, the connection must take ordinary writes again.
    db.upsertMessage(textMessage(4, 1, 4, "after"));
    EXPECT_EQ(db.messages(1).size(), 1u);
}

// Single-change writes join an enclosing transaction without a savepoint: a failed one still
// leaves nothing behind, not even what its triggers wrote, and the rest commits.
TEST_F(LocalDatabaseStorage, FailedWriteInsideATransactionLeavesNothingOfItself) {
    raw().write([&] {
        // The trigger first writes a cursor for conversation 99 and then refuses message 7, so
        // there is a side effect to undo. RAISE(ABORT) undoes the current statement and leaves the
        // surrounding transaction open.
        raw().execute("CREATE TRIGGER refuse_seven AFTER INSERT ON messages BEGIN\n"
                      "    INSERT OR REPLACE INTO sync_cursors (conversation_id, last_seq) VALUES (99, NEW.seq);\n"
                      "    SELECT RAISE(ABORT, 'refused') WHERE NEW.message_id = 7;\n"
                      "END");
    });
    db.transaction([&] {
        db.upsertMessage(textMessage(6, 1, 1, "six"));
        EXPECT_THROW(db.upsertMessage(textMessage(7, 1, 2, "seven")), sql::DatabaseError);
        // The cursor is still 1, from message 6. A 2 would mean that the refused insert's trigger
        // had left its write behind.
        EXPECT_EQ(db.getSyncCursor(99), 1);
        db.upsertMessage(textMessage(8, 1, 3, "eight"));
    });
    std::vector<std::int64_t> ids;
    for (const auto& m : db.messages(1)) ids.push_back(m.messageId);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{6, 8}));
    // Message 8 has seq 3 and its trigger ran normally, so the cursor moves on to 3.
    EXPECT_EQ(db.getSyncCursor(99), 3);
    EXPECT_TRUE(db.searchMessages("seven", user).empty());
}

// Callers on several threads share the one connection: each operation and each transaction is
// seen whole by the others.
TEST_F(LocalDatabaseStorage, ConcurrentCallersSeeWholeTransactions) {
    // Atomic because the writer and three readers use these without a lock of their own.
    std::atomic<bool> done{false};
    std::atomic<int> oddSightings{0};
    std::atomic<int> reads{0};
    std::thread writer([&] {
        // Each transaction adds two messages, so a whole view of the conversation has an even
        // number of rows. After 300 rounds there are 600.
        for (int k = 0; k < 300; ++k)
            db.transaction([&] {
                db.upsertMessage(textMessage(2 * k + 1, 1, 2 * k + 1, "pair"));
                db.upsertMessage(textMessage(2 * k + 2, 1, 2 * k + 2, "pair"));
            });
        done = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done) {
                // The limit lies far above 600, so the page holds every message; with a smaller
                // one the size could stay even while a half-written pair was visible.
                if (db.messages(1, 100000).size() % 2 != 0) ++oddSightings;
                // The readers write as well, so they compete with the writer for the connection.
                // Each call takes its own number from the shared counter.
                db.updateSyncCursor(2, reads.fetch_add(1));
            }
        });
    writer.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(oddSightings.load(), 0);
    EXPECT_EQ(db.messages(1, 100000).size(), 600u);
    // The numbers handed out run from 0 to reads - 1 and may arrive out of order, but the cursor
    // keeps the highest. The max covers a run where the writer finishes before any reader starts,
    // which leaves the cursor at 0.
    EXPECT_EQ(db.getSyncCursor(2), std::max(0, reads.load() - 1));
}

// A read left part-way through, at the top or in a nested write, ends with its transaction: the
// connection sees what another one wrote afterwards, and the statement runs again from its start.
TEST(DatabaseTransactions, AReadLeftRunningEndsWithItsTransaction) {
    const auto path = freshDirectory("left-running") / "t.db";
    // Two connections to one file: a read that mine left open would keep it on an old view of the
    // data and hide what other writes.
    sql::Database mine(path), other(path);
    mine.write([&] { mine.execute("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2)"); });
    // The statement is not reset after its one step, so this helper too relies on read() to end
    // it.
    auto count = [&] {
        return mine.read([&] {
            auto& st = mine.prepared("SELECT count(*) FROM t");
            st.step();
            return st.int64At(0);
        });
    };
    struct Case {
        const char* name;
        bool nested;
    };
    for (const Case& c : {Case{"at the top", false}, Case{"in a nested write", true}}) {
        SCOPED_TRACE(c.name);
        auto leaveRunning = [&] {
            // Stops at the first of at least two rows, so the statement is still in progress when
            // the body ends.
            auto& st = mine.prepared("SELECT x FROM t ORDER BY x");
            ASSERT_TRUE(st.step());
        };
        const auto before = count();
        mine.write([&] {
            if (c.nested) mine.write(leaveRunning);
            else leaveRunning();
            // Changes no value, but makes the transaction a real write with the unfinished read
            // still open.
            mine.run("UPDATE t SET x = x");
        });
        // The first case starts with 2 rows and inserts -2, the second starts with 3 and inserts
        // -3. Each new value is the smallest so far, so it must come first in the ordered read
        // below.
        other.write([&] { other.run("INSERT INTO t VALUES (?)", {sql::integer(-before)}); });
        EXPECT_EQ(count(), before + 1);
        mine.read([&] {
            // This is the same SQL that was left half-way. If it went on from there, it would give
            // a later row instead of the new smallest one.
            auto& st = mine.prepared("SELECT x FROM t ORDER BY x");
            ASSERT_TRUE(st.step());
            EXPECT_EQ(st.int64At(0), -before);
        });
    }
}

TEST_F(LocalDatabaseStorage, SyncCursorsNeverMoveBackwards) {
    EXPECT_EQ(db.getSyncCursor(1), 0);
    db.updateSyncCursor(1, 5);
    // Both calls keep the larger value: 3 after 5 leaves 5, and 7 after 9 leaves 9. A conversation
    // without a cursor reads as 0.
    db.updateSyncCursor(1, 3);
    EXPECT_EQ(db.getSyncCursor(1), 5);
    db.advanceSyncCursor(1, 9);
    EXPECT_EQ(db.getSyncCursor(1), 9);
    db.advanceSyncCursor(1, 7);
    EXPECT_EQ(db.getSyncCursor(1), 9);
    EXPECT_EQ(db.getSyncCursor(2), 0);
}

TEST_F(LocalDatabaseStorage, ObjectRecordsAreReplacedWholeAndDeletedPhysically) {
    EXPECT_FALSE(db.objectRecord(20, 1));
    db.insertObjectRecord(20, 1, "h1", Bytes{1}, Bytes{0x02}, false);
    // The database stamps the record itself, so the test reads the clock on both sides of the
    // insert and checks that the stamp falls between them.
    auto before = Date::now().milliseconds();
    db.insertObjectRecord(20, 1, "h2", Bytes{9, 9}, Bytes{}, false);
    auto after = Date::now().milliseconds();
    auto r = db.objectRecord(20, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->schemaHash, "h2");
    EXPECT_EQ(r->payload, (Bytes{9, 9}));
    EXPECT_EQ(r->presentMask, Bytes{});
    EXPECT_FALSE(r->deleted);
    EXPECT_GE(r->localUpdatedAtMs, before);
    EXPECT_LE(r->localUpdatedAtMs, after);
    EXPECT_EQ(scalarInt(raw(), "SELECT COUNT(*) FROM object_records"), 1);

    // Keys are the pair: the same object id under another type is another record.
    db.insertObjectRecord(21, 1, "h", Bytes{}, Bytes{}, false);
    EXPECT_EQ(db.objectRecord(21, 1)->payload, Bytes{});
    EXPECT_EQ(scalarText(raw(), "SELECT typeof(payload) FROM object_records WHERE type_id = 21"), "blob");

    // With the deleted flag set the call removes the row and stores none of the other arguments.
    // Doing so for a missing record is not an error.
    db.insertObjectRecord(20, 1, "ignored", Bytes{1}, Bytes{1}, true);
    EXPECT_FALSE(db.objectRecord(20, 1));
    EXPECT_TRUE(db.objectRecord(21, 1));
    EXPECT_NO_THROW(db.insertObjectRecord(20, 99, "", Bytes{}, Bytes{}, true));
    EXPECT_NO_THROW(db.deleteObjectRecord(20, 99));
    db.deleteObjectRecord(21, 1);
    EXPECT_FALSE(db.objectRecord(21, 1));
}

TEST_F(LocalDatabaseStorage, SyncStatesAndStoreVersionsAreReplacedWhole) {
    EXPECT_FALSE(db.syncState(1, 2));
    db.upsertSyncState(1, 2, 10, 1, 0, "");
    // The position falls from 10 to 4 and must be stored as given; unlike a sync cursor, this
    // state may move back.
    db.upsertSyncState(1, 2, 4, 2, 1, "expected 8, got 11");
    db.upsertSyncState(1, 3, 1, 1, 0, "");
    EXPECT_EQ(db.syncState(1, 2),
              (DBSyncState{.domainID = 1, .streamID = 2, .position = 4, .state = 2, .errorCode = 1,
                           .errorMessage = "expected 8, got 11"}));
    EXPECT_EQ(db.syncState(1, 3)->position, 1);

    EXPECT_EQ(db.localStoreVersion("store"), 0);
    db.upsertLocalStoreVersion("store", 3);
    // Sets the time far into the past, so the refresh by the next upsert shows without waiting for
    // the clock to tick.
    raw().write([&] { raw().run("UPDATE local_store_versions SET applied_at_ms = 1"); });
    // A lower version replaces a higher one: 2 is read back after 3.
    db.upsertLocalStoreVersion("store", 2);
    EXPECT_EQ(db.localStoreVersion("store"), 2);
    EXPECT_GT(scalarInt(raw(), "SELECT applied_at_ms FROM local_store_versions"), 1);
}

TEST_F(LocalDatabaseStorage, MediaTasksListByteWiseAndAreReplacedWhole) {
    EXPECT_TRUE(db.mediaTasks().empty());
    auto task = [](std::string id, std::string state) {
        DBMediaTask t;
        t.clientRequestID = std::move(id);
        t.state = std::move(state);
        return t;
    };
    for (const char* id : {"b", "ab", "a", "B"}) db.upsertMediaTask(task(id, "uploading"));
    std::vector<std::string> ids;
    for (auto& t : db.mediaTasks()) ids.push_back(t.clientRequestID);
    // Byte order puts capital B (0x42) before a (0x61), and "a" before "ab" because a prefix sorts
    // first. A case-insensitive order would give a different list.
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "a", "ab", "b"}));

    // The state is kept as plain text, so a value the program may not know still comes back
    // unchanged.
    DBMediaTask full{.clientRequestID = "a", .mediaFileID = 5, .objectID = 6, .headerVersion = 1,
                     .envelope = Bytes{1, 2}, .state = "strangeState", .retryable = true,
                     .localFilePath = "/x/y", .errorMessage = "oops"};
    db.upsertMediaTask(full);
    auto all = db.mediaTasks();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1], full);
    EXPECT_EQ(all[0], task("B", "uploading"));
    // The task for B set neither an envelope nor a path, so this shows that both are stored as
    // empty values and not as NULL.
    EXPECT_EQ(scalarText(raw(), "SELECT typeof(envelope) || typeof(local_file_path) FROM media_tasks "
                                "WHERE client_request_id = 'B'"),
              "blobtext");
}

// The outbox keeps the order rows were made in, not the order of their ids; a second insert of
// the same request id (a retry that re-journals) changes nothing, and a removed row stays removed.
TEST_F(LocalDatabaseStorage, OutboxKeepsInsertionOrderAndOneRowPerRequest) {
    EXPECT_TRUE(db.outboxMessages().empty());
    auto row = [](std::string id, std::int64_t conversation, std::string kind, std::string text) {
        return DBOutboxMessage{.clientRequestID = std::move(id), .conversationID = conversation, .kind = std::move(kind),
                               .status = "queued", .text = std::move(text)};
    };
    // The ids are inserted as z, a, m, so sorting by id would give a visibly different order.
    db.insertOutboxMessage(row("z", 7, "text", "first"));
    auto photo = row("a", 7, "photo", "");
    photo.replyToMessageID = 41;
    photo.mediaFile = "a.bin";
    photo.mediaMime = "image/jpeg";
    photo.details = R"({"count":2})";
    db.insertOutboxMessage(photo);
    db.insertOutboxMessage(row("m", 8, "text", "third"));
    db.insertOutboxMessage(row("z", 9, "text", "again"));

    auto all = db.outboxMessages();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].clientRequestID, "z");
    EXPECT_EQ(all[0].text, "first") << "a repeated insert replaced the row";
    // The database assigns the position, so it is copied into the expected row before the two are
    // compared whole.
    photo.position = all[1].position;
    EXPECT_EQ(all[1], photo);
    EXPECT_LT(all[0].position, all[1].position);
    EXPECT_LT(all[1].position, all[2].position);

    // The result tells whether a row with that id was there to change; deletion below reports the
    // same way.
    EXPECT_TRUE(db.updateOutboxStatus("m", "failed"));
    EXPECT_FALSE(db.updateOutboxStatus("nobody", "failed"));
    EXPECT_EQ(db.outboxMessages()[2].status, "failed");
    EXPECT_TRUE(db.deleteOutboxMessage("z"));
    EXPECT_FALSE(db.deleteOutboxMessage("z"));
    // Added after the first row was removed, it must still go to the end and not into the gap.
    db.insertOutboxMessage(row("late", 7, "text", "fourth"));
    std::vector<std::string> ids;
    for (const auto& r : db.outboxMessages()) ids.push_back(r.clientRequestID);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "m", "late"}));
}

TEST_F(LocalDatabaseStorage, SchemaRejectsRowsMissingRequiredValues) {
    // Raw inserts are needed because they can leave columns out. The first omits the record's
    // contents, the next two omit one side of the friendship each.
    EXPECT_THROW(raw().write([&] { raw().run("INSERT INTO object_records (type_id, object_id) VALUES (1, 1)"); }),
                 sql::DatabaseError);
    EXPECT_THROW(raw().write([&] { raw().run("INSERT INTO friendships (friendship_id, friend_id) VALUES (1, 2)"); }),
                 sql::DatabaseError);
    EXPECT_THROW(raw().write([&] { raw().run("INSERT INTO friendships (friendship_id, user_id) VALUES (1, 2)"); }),
                 sql::DatabaseError);
}

} // namespace
} // namespace zuno

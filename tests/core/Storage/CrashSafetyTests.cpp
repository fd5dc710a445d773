/*
 * Forks a child that commits batches of messages without pause, kills it with SIGKILL, then
 * reopens the file in the parent and checks that no batch was kept in part. A pipe carries one
 * byte per finished commit, which gives the parent a lower bound on what must have survived. The
 * rounds share one database file, each child going on from the position the parent last read.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Binlog/SQLiteObjectStore.hpp"
#include "tests/core/Storage/ProjectionTestSupport.hpp"
#include "tests/core/Storage/StorageTestSupport.hpp"

namespace zuno {
namespace {

using namespace testing_storage;

constexpr int messagesPerEnvelope = 20;
// Who the projected messages are from.
constexpr std::int64_t sender = 42;

// Envelope 3 gets ids 300 to 319; envelopes cannot overlap while k stays below 100.
std::int64_t messageId(std::int64_t envelope, int k) { return envelope * 100 + k; }

// Applies envelopes from `first` on, each in one transaction with its stream position, and
// reports every commit with one byte on `fd`. Never returns.
[[noreturn]] void applyEnvelopesForever(const std::filesystem::path& path, std::int64_t first, int fd) {
    try {
        auto db = std::make_shared<LocalDatabase>(path);
        SQLiteObjectStore store(db, runtimeLikeRegistry(), "zunora-runtime");
        for (std::int64_t n = first; n < first + 100000; ++n) {
            ObjectUpdateBatch batch;
            for (int k = 0; k < messagesPerEnvelope; ++k)
                batch.blocks.push_back(createBlock(
                    20, messageId(n, k), textMessageFields(1, n * 100 + k, "envelope " + std::to_string(n) + " item")));
            batch.blocks.push_back(updateBlock(23, 1, Fields{}.set(11, n * 100 + messagesPerEnvelope - 1)));
            // Messages and position must commit together: a kill between two separate commits
            // would leave the row count out of step with the position.
            db->transaction([&] {
                store.apply(batch);
                db->upsertSyncState(1, 1, n, 1, 0, "");
            });
            // Sent only once the transaction has returned, so the parent never counts a commit
            // that has not finished.
            char b = 1;
            if (::write(fd, &b, 1) != 1) ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
    ::_exit(0);
}

std::int64_t committedPosition(LocalDatabase& db) {
    auto s = db.syncState(1, 1);
    // Without a stored position this gives 0, so envelopes are numbered from 1.
    return s ? s->position : 0;
}

TEST(CrashSafety, KilledWhileApplyingEnvelopesLeavesOnlyWholeEnvelopes) {
    auto path = freshDirectory("crash") / "local.db";
    std::int64_t position = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            applyEnvelopesForever(path, position + 1, fds[1]);
        }
        ::close(fds[1]);
        // Let it commit a few envelopes, then kill it while it is inside the next one.
        int seen = 0;
        // If the child dies early, read returns 0 because the parent has closed its own write end,
        // and the loop ends short instead of hanging.
        char b;
        while (seen < 25 && ::read(fds[0], &b, 1) == 1) ++seen;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        ASSERT_EQ(seen, 25) << "child stopped early, status " << status;
        ASSERT_TRUE(WIFSIGNALED(status));

        LocalDatabase db(path);
        auto& raw = db.connection();
        EXPECT_EQ(scalarText(raw, "PRAGMA integrity_check"), "ok");
        // This insert is an FTS command, not a row: it fails if the search index is inconsistent.
        EXPECT_NO_THROW(raw.write([&] { raw.run("INSERT INTO messages_fts(messages_fts) VALUES ('integrity-check')"); }));

        std::int64_t committed = committedPosition(db);
        // The child may commit more between the 25th byte and the kill, hence a lower bound.
        EXPECT_GE(committed, position + 25) << "every reported commit must survive";
        position = committed;
        // Whole envelopes only: every message up to the position, none after it.
        EXPECT_EQ(scalarInt(raw, "SELECT COUNT(*) FROM messages"), committed * messagesPerEnvelope);
        EXPECT_EQ(scalarInt(raw, "SELECT COUNT(*) FROM object_records WHERE type_id = 20"),
                  committed * messagesPerEnvelope);
        // With 25 envelopes committed, 500 rows are expected and the highest id is 2519.
        EXPECT_EQ(scalarInt(raw, "SELECT MAX(message_id) FROM messages"), messageId(committed, messagesPerEnvelope - 1));
        EXPECT_EQ(db.conversations().at(0).lastMessageSeq, committed * 100 + messagesPerEnvelope - 1);
        // Searched as their sender: the conversation's rows name no peer.
        EXPECT_EQ(db.searchMessages("envelope " + std::to_string(committed) + " item", sender).size(),
                  static_cast<std::size_t>(messagesPerEnvelope));
        EXPECT_TRUE(db.searchMessages("envelope " + std::to_string(committed + 1) + " item", sender).empty());
    }
}

} // namespace
} // namespace zuno

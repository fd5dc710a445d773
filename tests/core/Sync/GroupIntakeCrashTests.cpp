// A process killed at random points while it takes in groups of envelopes: on reopen the rows
// and the stream position agree, whole groups only.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "core/Binlog/SQLiteObjectStore.hpp"
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Sync/ObjectUpdatePipeline.hpp"
#include "core/Sync/SQLiteSyncStateStore.hpp"
#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/support/ObjectUpdateFixture.hpp"

using namespace zuno;

namespace {

// Positions start at 1 and every group has this many envelopes, so after whole groups the stream
// position is a multiple of 16. The check for half-landed groups rests on that.
constexpr std::size_t groupSize = 16;
// Must not exceed 10, or the ids of neighbouring envelopes would overlap.
constexpr int messagesPerEnvelope = 4;
constexpr std::int64_t kConversation = 9;

// Position 17 gives the ids 170 to 173. Ids grow with the position, so the highest id in the table
// tells which envelope landed last.
std::int64_t messageId(std::uint64_t position, int k) { return static_cast<std::int64_t>(position) * 10 + k; }
std::int64_t lastSeqOf(std::uint64_t position) { return messageId(position, messagesPerEnvelope - 1); }
// The word after the number ends it: the text of envelope 1 is not contained in that of envelope
// 16.
std::string textOf(std::uint64_t position) { return "envelope " + std::to_string(position) + " item"; }

// Envelope n: a few new messages and the conversation summary's new last seq.
ObjectUpdateEnvelope envelopeAt(const test::ObjectUpdateFixture& f, std::uint64_t position) {
    auto builder = f.envelope(1, 1, position);
    for (int k = 0; k < messagesPerEnvelope; ++k) {
        const auto id = messageId(position, k);
        builder.create(20, id,
                       {{"id", id},
                        {"conversation_id", kConversation},
                        {"seq", id},
                        {"msg_type", std::int32_t{1}},
                        {"payload", bytesOf(textOf(position))}});
    }
    // Sits in the same envelope as the messages, so a summary that disagrees with the message rows
    // would show an envelope applied in part.
    builder.update(23, kConversation, {{"conversation_id", kConversation}, {"last_message_seq", lastSeqOf(position)}});
    return builder.envelope();
}

// Takes in groups from position `first` on and reports each group commit with one byte on `fd`.
// Never returns.
[[noreturn]] void takeInGroupsForever(const std::filesystem::path& path, std::uint64_t first, int fd) {
    // The database is opened here, after the fork, because an SQLite connection must not be
    // carried into a child process. Leaving by _exit skips the exit handlers and static
    // destructors inherited from the parent.
    try {
        auto db = std::make_shared<LocalDatabase>(path);
        auto registry = ZunoRuntimeObjectUpdateRegistry::make();
        ObjectUpdatePipeline pipeline(
            registry, std::make_shared<SQLiteObjectStore>(db, registry, ZunoRuntimeObjectUpdateRegistry::schemaHash()),
            std::make_shared<SQLiteSyncStateStore>(db));
        test::ObjectUpdateFixture f(ZunoRuntimeObjectUpdateRegistry::schema());
        for (std::uint64_t n = first;; n += groupSize) {
            std::vector<ObjectUpdateEnvelope> group;
            for (std::size_t k = 0; k < groupSize; ++k) group.push_back(envelopeAt(f, n + k));
            for (const auto& outcome : pipeline.applyGroup(group))
                if (outcome) ::_exit(2);
            // Written after applyGroup has returned, so each byte the parent reads stands for a
            // finished commit.
            char b = 1;
            if (::write(fd, &b, 1) != 1) ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

// Gives -1 when the query has no row, which no expected count equals. The reset ends the statement
// before the read does.
std::int64_t scalar(sql::Database& db, const std::string& query) {
    return db.read([&] {
        auto& st = db.prepared(query);
        const std::int64_t v = st.step() ? st.int64At(0) : -1;
        st.reset();
        return v;
    });
}

TEST(GroupIntakeCrash, KilledAtRandomPointsLeavesWholeGroupsWithTheirPositions) {
    const auto dir = paths::dataRoot() / "group-intake-crash";
    std::filesystem::remove_all(dir);
    paths::ensurePrivateDirectory(dir);
    const auto path = dir / "local.db";
    // The seed repeats the chosen counts and delays, but not the exact moment of the kill, which
    // also depends on scheduling.
    const auto seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> groupsBeforeKill(1, 6);
    std::uniform_int_distribution<int> extraMicros(0, 3000);

    // Carried from round to round: the file is kept, so each child goes on where the last one was
    // killed.
    std::uint64_t position = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            takeInGroupsForever(path, position + 1, fds[1]);
        }
        ::close(fds[1]);
        // The parent has closed its own write end, so if the child dies early the read meets end
        // of file instead of blocking for ever.
        const int wanted = groupsBeforeKill(random);
        int seen = 0;
        char b;
        while (seen < wanted && ::read(fds[0], &b, 1) == 1) ++seen;
        // Somewhere in the next group: building it, inside its transaction, or committing it.
        std::this_thread::sleep_for(std::chrono::microseconds(extraMicros(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        ASSERT_EQ(seen, wanted) << "child stopped early, status " << status;
        // The child must have died by the signal; an exit code would mean that it failed by
        // itself.
        ASSERT_TRUE(WIFSIGNALED(status));

        LocalDatabase db(path);
        auto& raw = db.connection();
        EXPECT_EQ(scalar(raw, "SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
        // FTS5's own check command, which fails with an error when the index is inconsistent.
        EXPECT_NO_THROW(raw.write([&] { raw.run("INSERT INTO messages_fts(messages_fts) VALUES ('integrity-check')"); }));

        const auto state = db.syncState(1, 1);
        ASSERT_TRUE(state);
        const auto committed = static_cast<std::uint64_t>(state->position);
        EXPECT_EQ(committed % groupSize, 0u) << "a group landed in part";
        // A lower bound, as the child may commit again before the kill: from position 32 with
        // three groups reported, 80 or more is right.
        EXPECT_GE(committed, position + static_cast<std::uint64_t>(wanted) * groupSize) << "a reported commit was lost";
        position = committed;

        // Every envelope up to the position, none after it, each with all of its blocks.
        const auto rows = static_cast<std::int64_t>(committed) * messagesPerEnvelope;
        // At position 80 this is 320 rows, in the read model and among the stored objects alike.
        EXPECT_EQ(scalar(raw, "SELECT COUNT(*) FROM messages"), rows);
        EXPECT_EQ(scalar(raw, "SELECT COUNT(*) FROM object_records WHERE type_id = 20"), rows);
        EXPECT_EQ(scalar(raw, "SELECT MAX(message_id) FROM messages"), lastSeqOf(committed));
        EXPECT_EQ(db.conversations().at(0).lastMessageSeq, lastSeqOf(committed));
        EXPECT_EQ(db.searchMessages(textOf(committed), 0).size(), static_cast<std::size_t>(messagesPerEnvelope));
        // The first envelope after the position must have left nothing in the search index either.
        EXPECT_TRUE(db.searchMessages(textOf(committed + 1), 0).empty());
    }
    std::filesystem::remove_all(dir);
}

} // namespace

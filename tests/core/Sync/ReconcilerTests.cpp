/*
 * Drives a MessageReconciler through drafts that are registered, committed or failed and through
 * frames pushed by the server, then compares the events its subscribers receive. A send is
 * registered under a client id, by which commit or fail later finds the draft. Commit and apply
 * both record server message ids, and apply checks a messageSent frame against them to drop
 * repeats. A stream opened late also receives recent past events, so the point at which a test
 * calls events() decides what it will drain.
 */
#include <gtest/gtest.h>

#include "core/Messaging/MessageReconciler.hpp"
#include "core/Messaging/ReconcilerPayloadCodec.hpp"
#include "platform/async/Timeout.hpp"
#include "tests/core/Sync/SyncTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace std::chrono_literals;

namespace {

// Without a mid the frame has nothing to be matched on, so repeats of it are still published. The
// number in the topic becomes the event's conversationID: "conv:45" gives 45.
ServerPushFrame sentFrame(std::optional<std::int64_t> mid, std::string topic = "conv:5") {
    return ServerPushFrame{std::move(topic), BinlogFrameType::messageSent, {}, 1, Date(2), mid, std::nullopt};
}

SendDraft draft(std::string id) { return SendDraft(std::move(id), 5, "hi", std::nullopt, std::nullopt); }

// Googletest builds this fixture anew for every test, so recorded ids and past events do not carry
// over from one test to the next.
class ReconcilerTest : public ::testing::Test {
protected:
    std::shared_ptr<MessageReconciler> reconciler = std::make_shared<MessageReconciler>();
    LogCapture logs;

    // The tests count on one operation finishing here before the next begins, which fixes the
    // order of the events they compare.
    void run(Task<void> t) { runTask(std::move(t)); }
};

} // namespace

TEST_F(ReconcilerTest, SendLifecycleEventsCarryDraftAndServerFields) {
    auto events = reconciler->events();
    run(reconciler->register_(draft("a")));
    run(reconciler->commit("a", 300, 7, Date(1.5)));
    run(reconciler->register_(draft("b")));
    run(reconciler->fail("b", ZunoError::timeout(30)));

    auto got = drainEvents(events);
    ASSERT_EQ(got.size(), 4u);
    // The four events are sending a, sent a, sending b and failed b, so index 3 further down is
    // the failure.
    EXPECT_EQ(got[0].frameType, BinlogFrameType::messageSending);
    EXPECT_EQ(got[0].topic, "conv:5");
    EXPECT_EQ(got[0].payload, ReconcilerPayloadCodec::encodeOptimistic(draft("a")));
    // No server data exists at registration, so seq is 0 and messageID is unset until the commit
    // supplies 7 and 300.
    EXPECT_EQ(got[0].seq, 0);
    EXPECT_EQ(got[0].messageID, std::nullopt);
    EXPECT_EQ(got[0].clientMsgID, "a");
    EXPECT_EQ(got[0].conversationID, 5);

    // The topic, client id and conversation come from the draft, while the id, seq and date come
    // from the arguments of commit.
    EXPECT_EQ(got[1], (BinlogEvent{"conv:5", BinlogFrameType::messageSent,
                                   ReconcilerPayloadCodec::encodeCommitted(draft("a"), 300, 7, Date(1.5)), 7, Date(1.5),
                                   300, std::string("a"), 5}));

    EXPECT_EQ(got[3].frameType, BinlogFrameType::messageFailed);
    EXPECT_EQ(got[3].clientMsgID, "b");
    const Bytes tail = fromHex("f007 0c 74696d656f75743a33302e30");
    // Without this stop, a payload shorter than the 15-byte tail would make end() minus the tail
    // size point before the buffer.
    ASSERT_GE(got[3].payload.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got[3].payload.end() - static_cast<long>(tail.size())));
}

TEST_F(ReconcilerTest, CommitAndEchoDeduplication) {
    // Each row: the operations in order and the message ids of the messageSent events published.
    struct Op {
        enum { commit, push } kind;
        std::optional<std::int64_t> mid;
    };
    struct Case {
        std::string name;
        std::vector<Op> ops;
        // An empty entry stands for a published event that has no message id, not for a missing
        // event.
        std::vector<std::optional<std::int64_t>> published;
        int dupes;
    };
    // In the second row the first push publishes 901 and records it, the commit still publishes
    // 901 again, and the last push is dropped. Deduplication therefore holds back echoes but not
    // the event of a commit, which gives two events and one skip.
    const std::vector<Case> cases = {
        {"commit then echo", {{Op::commit, 900}, {Op::push, 900}}, {900}, 1},
        {"echo then commit then echo", {{Op::push, 901}, {Op::commit, 901}, {Op::push, 901}}, {901, 901}, 1},
        {"echo without id changes nothing", {{Op::push, std::nullopt}, {Op::push, std::nullopt}}, {std::nullopt, std::nullopt}, 0},
        {"two echoes of one id", {{Op::push, 5}, {Op::push, 5}}, {5}, 1},
    };
    for (const auto& c : cases) {
        // A shared reconciler would replay earlier rows' events into this row's stream and keep
        // their ids, so each row gets its own.
        auto r = std::make_shared<MessageReconciler>();
        LogCapture caseLogs;
        auto events = r->events();
        for (const auto& op : c.ops) {
            if (op.kind == Op::commit) {
                run(r->register_(draft("x")));
                run(r->commit("x", *op.mid, 1, Date(1)));
            } else {
                run(r->apply(sentFrame(op.mid)));
            }
        }
        std::vector<std::optional<std::int64_t>> sent;
        // Registering also publishes a messageSending event, which has to be filtered out before
        // the ids are compared.
        for (const auto& e : drainEvents(events))
            if (e.frameType == BinlogFrameType::messageSent) sent.push_back(e.messageID);
        EXPECT_EQ(sent, c.published) << c.name;
        EXPECT_EQ(static_cast<int>(caseLogs.countStartingWith("[UITEST] reconciler.apply DUPE skipped mid=")), c.dupes)
            << c.name;
    }
}

TEST_F(ReconcilerTest, OtherKindsOfCommittedMessagesArePublishedAndLogged) {
    run(reconciler->register_(draft("a")));
    run(reconciler->commit("a", 900, 1, Date(1)));
    // The stream is opened after the commit, so the sending and sent events are replayed ahead of
    // the recall. That is why the last event is compared and not the first.
    auto events = reconciler->events();
    // The recall carries the committed id 900 and still gets through, because the duplicate check
    // applies to messageSent frames.
    ServerPushFrame recall{"conv:5", BinlogFrameType::messageRecalled, {}, 3, Date(4), 900, std::nullopt};
    run(reconciler->apply(recall));
    auto got = drainEvents(events);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), recall.asBinlogEvent());
    EXPECT_TRUE(logs.contains("[UITEST] reconciler.apply yield frameType=messageRecalled mid=900 topic=conv:5"));
    EXPECT_TRUE(runTask(reconciler->committedContains(900)));
}

TEST_F(ReconcilerTest, UnknownClientIdsChangeNothingButCommitStillRecordsTheId) {
    auto events = reconciler->events();
    run(reconciler->fail("nobody", ZunoError::network("x")));
    // With no draft there is nothing to publish, yet id 42 must be kept so that a later echo of it
    // is recognised.
    run(reconciler->commit("nobody", 42, 1, Date(1)));
    EXPECT_TRUE(drainEvents(events).empty());
    EXPECT_TRUE(runTask(reconciler->committedContains(42)));
    // The echo of that id is now a duplicate.
    auto later = reconciler->events();
    run(reconciler->apply(sentFrame(42)));
    EXPECT_TRUE(drainEvents(later).empty());
}

TEST_F(ReconcilerTest, ReRegisterReplacesDraftAndPublishesAgain) {
    auto events = reconciler->events();
    run(reconciler->register_(SendDraft("a", 5, "first", std::nullopt, std::nullopt)));
    run(reconciler->register_(SendDraft("a", 6, "second", std::nullopt, std::nullopt)));
    run(reconciler->commit("a", 1, 1, Date(1)));
    auto got = drainEvents(events);
    ASSERT_EQ(got.size(), 3u);
    // Index 2 is the commit, after two sending events. Its topic follows conversation 6 of the
    // second draft, so nothing of the first draft is left under "a".
    EXPECT_EQ(got[2].topic, "conv:6");
}

// After 300 events the replay holds the latest 256, numbers 45 to 300. The live event 301 follows
// them, which makes 257.
TEST_F(ReconcilerTest, LateSubscriberGetsLatest256ThenLiveEvents) {
    auto early = reconciler->events();
    for (int i = 1; i <= 300; ++i) run(reconciler->apply(sentFrame(std::nullopt, "conv:" + std::to_string(i))));
    auto late = reconciler->events();
    run(reconciler->apply(sentFrame(std::nullopt, "conv:301")));

    auto lateEvents = drainEvents(late);
    ASSERT_EQ(lateEvents.size(), 257u);
    // Index 0 maps to conversation 45 and index 256 to 301, so a gap, a repeat or a swap between
    // replayed and live events fails here.
    for (std::size_t k = 0; k < lateEvents.size(); ++k)
        EXPECT_EQ(lateEvents[k].conversationID, static_cast<std::int64_t>(k + 45)) << k;
    auto earlyEvents = drainEvents(early);
    ASSERT_EQ(earlyEvents.size(), 301u);
    EXPECT_EQ(earlyEvents.front().conversationID, 1);
    EXPECT_EQ(earlyEvents.back().conversationID, 301);
}

TEST_F(ReconcilerTest, EndedAndCancelledSubscribersAreRemoved) {
    auto kept = reconciler->events();
    {
        auto dropped = reconciler->events();
        EXPECT_EQ(reconciler->subscriberCount(), 2u);
    }
    EXPECT_EQ(reconciler->subscriberCount(), 1u);

    // Nothing has been published yet, so there is no replay to satisfy next() and the 5 ms timeout
    // wins the race.
    auto cancelled = reconciler->events();
    EXPECT_EQ(reconciler->subscriberCount(), 2u);
    // A wait that loses a race is cancelled, which ends that subscription.
    auto got = runTask(raceTimeout(cancelled.next(), 5ms));
    EXPECT_FALSE(got.has_value());
    EXPECT_EQ(reconciler->subscriberCount(), 1u);
    run(reconciler->apply(sentFrame(7)));
    EXPECT_TRUE(drainEvents(cancelled).empty());
    EXPECT_EQ(drainEvents(kept).size(), 1u);
}

/*
 * Tests the runtime layer that sits between a RuntimeClient and a LocalDatabase: its conversation,
 * media, moments and sync parts. A scripted client stands in for the network and rows are written
 * straight to the database, so a test can compare what the runtime returns with what it sent or
 * stored. Failures take two paths: the caller gets the thrown error, while sends and sync gaps are
 * also kept in a list of failures with their context. The sync part is first tested alone and then
 * through the runtime's own start and stop.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/Runtime/ZunoRuntime.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/ThrownZunoError.hpp"

using namespace zuno;
using namespace zuno::test;

namespace {

// Records what the runtime sends and answers or fails as scripted.
class ScriptedClient : public RuntimeClient {
public:
    std::vector<SendDraft> drafts;
    std::vector<PostMomentRequest> posts;
    // A test replaces this function to choose the next answer; throwing from it makes the send
    // fail.
    std::function<SendResult(const SendDraft&)> onSend = [](const SendDraft&) { return SendResult{1, 1, Date(1)}; };

    Task<SendResult> sendText(SendDraft draft) override {
        // The draft is stored before the script runs, so a send that throws can still be inspected
        // afterwards.
        drafts.push_back(draft);
        co_return onSend(drafts.back());
    }
    Task<PostMomentResult> postMoment(PostMomentRequest request) override {
        posts.push_back(request);
        co_return PostMomentResult{77, Date(2)};
    }
};

// Pinned state, time and seq are the values that decide list order, so callers set them directly;
// the title is derived from the id, as 3 gives "c3".
DBConversation conversation(std::int64_t id, bool pinned, std::int64_t lastAt, std::int64_t lastSeq,
                            std::string preview = "") {
    DBConversation c;
    c.conversationId = id;
    c.title = "c" + std::to_string(id);
    c.isPinned = pinned;
    c.lastMessageAtMs = lastAt;
    c.lastMessageSeq = lastSeq;
    c.lastMessagePreview = std::move(preview);
    return c;
}

// The body is stored both as payload bytes and as decodedText, so the row already has readable
// text.
DBMessage text(std::int64_t id, std::int64_t conv, std::int64_t seq, std::string body, std::int64_t sender = 3) {
    DBMessage m;
    m.messageId = id;
    m.conversationId = conv;
    m.senderId = sender;
    m.seq = seq;
    m.msgType = 1;
    m.payload = bytesOf(body);
    m.decodedText = body;
    return m;
}

// Sets the three values that publish checks: a non-zero file id, a non-empty envelope and a
// non-zero header version. The refused cases each spoil one of them.
MomentMediaItem readyItem() {
    MomentMediaItem m;
    m.mediaFileID = 5;
    m.momentEnvelope = {1};
    m.headerVersion = 1;
    return m;
}

class RuntimeTest : public ::testing::Test {
protected:
    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>(std::nullopt);
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();
    // Members are initialised in declaration order, so db and client must stay above runtime,
    // whose initialiser uses both. The test and the runtime share the same two objects.
    ZunoRuntime runtime{std::static_pointer_cast<RuntimeClient>(client), db};
};

using test::errorOf;

} // namespace

TEST(ZunoActionContext, LogFieldsAndFailureMessages) {
    ZunoActionContext empty;
    EXPECT_TRUE(empty.logFields().empty());
    ZunoActionContext c;
    c.conversationID = -1;
    // A position of 0 counts as unset and is left out of the fields, whereas a conversationID of
    // -1 is kept.
    c.position = 0;
    EXPECT_EQ(c.logFields(), (std::map<std::string, std::string>{{"conversationID", "-1"}}));

    // An empty context adds nothing to the message, so it is the same as the kind. The gap test
    // below shows the suffix that a filled context adds.
    ZunoRuntimeFailure bare(empty, ZunoError::server(500, "im.internal"), false);
    EXPECT_EQ(bare.kind(), "im.internal");
    EXPECT_EQ(bare.message(), "im.internal");
    ZunoRuntimeFailure a(c, ZunoError::timeout(30), true, Date(1));
    ZunoRuntimeFailure b(c, ZunoError::timeout(30), true, Date(2));
    // The two failures differ in their date alone, so equality must ignore it; retryable does take
    // part, as the next check shows.
    EXPECT_EQ(a, b);
    b.retryable = false;
    EXPECT_NE(a, b);
    EXPECT_NE(a.kind().find("timeout"), std::string::npos);
}

// The state reads as starts, stops and running. A call that does not change the running state adds
// neither a count nor an event: the five calls after the first check give two starts, one stop and
// three events.
TEST(SyncRuntime, TransitionsCountOnceAndGapsAreRecorded) {
    auto sync = std::make_shared<SyncRuntime>(nullptr, nullptr);
    runTask(sync->stop());
    EXPECT_EQ(runTask(sync->lifecycleState()), (SyncRuntimeLifecycleState{0, 0, false}));
    EXPECT_TRUE(runTask(sync->events()).empty());

    runTask(sync->start());
    runTask(sync->start());
    runTask(sync->stop());
    runTask(sync->stop());
    runTask(sync->start());
    EXPECT_EQ(runTask(sync->lifecycleState()), (SyncRuntimeLifecycleState{2, 1, true}));
    EXPECT_EQ(runTask(sync->events()), (std::vector<ZunoRuntimeEvent>{ZunoRuntimeEvent::started(), ZunoRuntimeEvent::stopped(),
                                                                      ZunoRuntimeEvent::started()}));

    // The arguments are domain 7, stream 3, expected position 10 and received position 12. The
    // received one becomes the context's position.
    runTask(sync->recordGap(7, 3, 10, 12));
    auto failures = runTask(sync->failures());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].context.route, "sync");
    EXPECT_EQ(failures[0].context.position, 12u);
    EXPECT_EQ(failures[0].error, ZunoError::payload("sync.gap expected=10 got=12"));
    EXPECT_TRUE(failures[0].retryable);
    // The fields appear in key order, matching the sorted map that logFields returns.
    EXPECT_TRUE(failures[0].message().ends_with(
        " context=action=object_update domainID=7 position=12 route=sync streamID=3"));
    // A gap goes to the failures and not to the lifecycle events, so the count stays at three.
    EXPECT_EQ(runTask(sync->events()).size(), 3u);
}

TEST_F(RuntimeTest, FacadeSharesPartsAndDrivesTheSyncLifecycle) {
    // Both accessors must give the same media part, or media state would be split between moments
    // and the rest of the runtime.
    EXPECT_EQ(runtime.moments().media(), runtime.media());
    runTask(runtime.stop());
    EXPECT_EQ(runTask(runtime.sync().lifecycleState()), (SyncRuntimeLifecycleState{0, 0, false}));
    runTask(runtime.start());
    runTask(runtime.start());
    EXPECT_EQ(runTask(runtime.sync().lifecycleState()), (SyncRuntimeLifecycleState{1, 0, true}));
    EXPECT_EQ(runTask(runtime.sync().events()), std::vector<ZunoRuntimeEvent>{ZunoRuntimeEvent::started()});
}

// Pinned rows come first, then the later lastMessageAtMs, then the higher lastMessageSeq, then the
// higher id. Conversations 3 and 2 are pinned, with times 300 and 100. The other three tie at 500,
// where seq 2 puts 5 and 4 ahead of 1, and the id puts 5 before 4.
TEST_F(RuntimeTest, ConversationListOrderAndPreviews) {
    EXPECT_TRUE(runtime.conversation().conversations().empty());
    // This stored preview is a placeholder for encrypted text, so it does not count as readable
    // and the newest message's text replaces it. Seq 2 wins over seq 1.
    db->upsertConversation(conversation(1, false, 500, 1, "[加密消息]"));
    db->upsertConversation(conversation(2, true, 100, 1));
    db->upsertConversation(conversation(3, true, 300, 1, "readable"));
    db->upsertConversation(conversation(4, false, 500, 2));
    db->upsertConversation(conversation(5, false, 500, 2));
    // Pinned and with the latest time, this row would head the list if hidden conversations were
    // not left out.
    auto hidden = conversation(6, true, 999, 9, "hidden");
    hidden.isHidden = true;
    db->upsertConversation(hidden);
    db->upsertMessage(text(10, 1, 1, "older"));
    db->upsertMessage(text(11, 1, 2, "newest text"));
    auto recalled = text(12, 4, 1, "gone");
    recalled.recalled = true;
    db->upsertMessage(recalled);
    // Conversation 3 already has a readable preview, so this text must not appear in the list.
    db->upsertMessage(text(13, 3, 1, "not shown", /*sender*/ 0));

    auto list = runtime.conversation().conversations();
    std::vector<std::int64_t> ids;
    for (const auto& c : list) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 2, 5, 4, 1}));
    EXPECT_EQ(list[0].preview, "readable");      // a readable stored preview wins
    EXPECT_EQ(list[0].title, "c3");
    EXPECT_EQ(list[3].preview, "消息已撤回");    // recalled newest message
    EXPECT_EQ(list[4].preview, "newest text");   // no "你: " prefix: the runtime knows no user
    // Conversation 2 has neither a stored preview nor a message, which gives an empty string.
    EXPECT_EQ(list[1].preview, "");
}

// The limit is held between 1 and 500 and counts back from the newest message, though the rows are
// returned oldest first. With 502 messages, limit 3 gives seq 500 to 502, and 10000 becomes 500,
// which starts at seq 3.
TEST_F(RuntimeTest, MessagesAreClampedAndOldestFirst) {
    for (int i = 1; i <= 502; ++i) db->upsertMessage(text(i, 9, i, "m" + std::to_string(i)));
    struct Case {
        std::int64_t limit;
        std::size_t count;
        std::int64_t firstSeq;
    };
    for (const auto& c : std::vector<Case>{{0, 1, 502}, {-5, 1, 502}, {3, 3, 500}, {10000, 500, 3}}) {
        auto rows = runtime.conversation().messages(9, c.limit);
        // Stops before front() and back() are called on a list that might be empty.
        ASSERT_EQ(rows.size(), c.count) << c.limit;
        EXPECT_EQ(rows.front().seq, c.firstSeq) << c.limit;
        EXPECT_EQ(rows.back().seq, 502);
    }
    EXPECT_EQ(runtime.conversation().messages(9, 1)[0].text, "m502");
}

TEST_F(RuntimeTest, FailedSendsAreRecordedAndRethrownAsThrown) {
    // The return type has to be written out: a body that only throws would be deduced as void,
    // which does not fit a function returning SendResult.
    client->onSend = [](const SendDraft&) -> SendResult { throw ZunoError::timeout(30); };
    auto err = errorOf([&] { runTask(runtime.conversation().sendText("hi", 42, 7)); });
    EXPECT_EQ(err, ZunoError::timeout(30));
    ASSERT_EQ(client->drafts.size(), 1u);
    EXPECT_EQ(client->drafts[0].parentMessageID, 7);
    // The caller passes no client id, so the runtime makes one; 36 characters is the length of a
    // UUID in text form.
    EXPECT_EQ(client->drafts[0].clientMsgID.size(), 36u);

    // An exception that is not a ZunoError reaches the caller with its own type, but is recorded
    // as a network error carrying its what() text.
    client->onSend = [](const SendDraft&) -> SendResult { throw std::runtime_error("socket gone"); };
    EXPECT_THROW(runTask(runtime.conversation().sendText("again", 42, std::nullopt)), std::runtime_error);

    client->onSend = [](const SendDraft&) { return SendResult{9, 2, Date(3)}; };
    EXPECT_EQ(runTask(runtime.conversation().sendText("ok", 42, std::nullopt)), (SendResult{9, 2, Date(3)}));

    auto failures = runTask(runtime.conversation().failures());
    // Three sends were made, and the successful one adds no entry.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].error, ZunoError::timeout(30));
    EXPECT_EQ(failures[0].context.route, "im");
    EXPECT_EQ(failures[0].context.action, "send");
    EXPECT_EQ(failures[0].context.conversationID, 42);
    // The failure carries the same id as the draft that was sent, so the two can be matched up.
    EXPECT_EQ(failures[0].context.clientRequestID, client->drafts[0].clientMsgID);
    EXPECT_TRUE(failures[0].retryable);
    EXPECT_EQ(failures[1].error, ZunoError::network("socket gone"));
}

// Restoring turns rows that cannot continue into failures and saves that change. A state name that
// is not recognised, or an upload whose local file is absent, gets an error message saying why.
// Tasks a to g are read back as indexes 0 to 6.
TEST_F(RuntimeTest, MediaTasksAreRepairedOnRestore) {
    EXPECT_TRUE(runtime.media()->restorableTasks().empty());
    const auto dir = paths::dataRoot() / "media-runtime";
    std::filesystem::create_directories(dir);
    // Tasks a and b point to this existing file, so their failure can come from nothing but the
    // state name. Task e uses it as the upload that may go on.
    const auto existing = (dir / "present.bin").string();
    { std::ofstream(existing) << "x"; }

    auto task = [&](std::string id, std::string state, std::string path, bool retryable = true,
                    std::string message = "") {
        db->upsertMediaTask(DBMediaTask{std::move(id), 1, 2, 3, {9}, std::move(state), retryable, std::move(path),
                                        std::move(message)});
    };
    task("a", "paused", existing);
    // State names are matched by exact case, so the capital letter makes this one unknown although
    // "uploading" is valid.
    task("b", "Uploading", existing);
    task("c", "uploading", "");
    task("d", "uploading", (dir / "missing.bin").string());
    task("e", "uploading", existing);
    // An empty path does not matter for a task that has already failed. Its false retryable flag
    // is kept, even though the state's name suggests otherwise.
    task("f", "failedRetryable", "", false, "kept as stored");
    // A finished upload no longer needs its local file, so the missing path leaves it completed.
    task("g", "completed", (dir / "missing.bin").string());

    auto restored = runtime.media()->restorableTasks();
    ASSERT_EQ(restored.size(), 7u);
    EXPECT_EQ(restored[0].state, MediaTaskRuntimeState::failedPermanent);
    EXPECT_EQ(restored[0].errorMessage, "unknownState:paused");
    EXPECT_FALSE(restored[0].retryable);
    EXPECT_EQ(restored[1].errorMessage, "unknownState:Uploading");
    EXPECT_EQ(restored[2].errorMessage, "localFileMissing");
    EXPECT_EQ(restored[3].errorMessage, "localFileMissing");
    EXPECT_EQ(restored[4].state, MediaTaskRuntimeState::uploading);
    EXPECT_TRUE(restored[4].retryable);
    EXPECT_EQ(restored[5].state, MediaTaskRuntimeState::failedRetryable);
    EXPECT_FALSE(restored[5].retryable);
    EXPECT_EQ(restored[5].errorMessage, "kept as stored");
    EXPECT_EQ(restored[6].state, MediaTaskRuntimeState::completed);

    // Repairs were written back; untouched rows were not.
    auto rows = db->mediaTasks();
    EXPECT_EQ(rows[0].state, "failedPermanent");
    EXPECT_EQ(rows[1].state, "failedPermanent");
    EXPECT_EQ(rows[4].state, "uploading");
    EXPECT_EQ(runtime.media()->restorableTasks(), restored); // a second restore changes nothing

    runtime.media()->persistSnapshot(restored[4]);
    auto again = restored[4];
    again.errorMessage = "second";
    runtime.media()->persistSnapshot(again);
    // Saving the same task twice updates its row in place, so there are still seven rows and the
    // later message wins.
    EXPECT_EQ(db->mediaTasks().size(), 7u);
    EXPECT_EQ(db->mediaTasks()[4].errorMessage, "second");
}

TEST_F(RuntimeTest, MomentsAreCheckedBeforeSending) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<MomentMediaItem> media;
        // Holds the expected payload error, or is empty when the post should be sent.
        std::optional<std::string> refused;
    };
    // Starts from a valid item and applies one change, so a refusal can be traced to that change.
    auto notReady = [](auto change) {
        auto m = readyItem();
        change(m);
        return m;
    };
    // Text may be blank if there is media, and blank covers Unicode spaces as well as ASCII ones.
    // The check must not trim what is sent, as "  hi" has to arrive unchanged. The last row puts
    // the bad item third, so looking at the first item alone would not be enough.
    const std::vector<Case> cases = {
        {"blank text, no media", " \n\t ", {}, "moment.emptyContent"},
        {"only Unicode spaces", "\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x85\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
         {}, "moment.emptyContent"},
        {"zero-width space is content", "\xE2\x80\x8B", {}, std::nullopt},
        {"empty text, one ready item", "", {readyItem()}, std::nullopt},
        {"leading spaces kept", "  hi", {}, std::nullopt},
        {"file id 0", "hi", {notReady([](auto& m) { m.mediaFileID = 0; })}, "moment.mediaNotReady"},
        {"empty envelope", "hi", {notReady([](auto& m) { m.momentEnvelope.clear(); })}, "moment.mediaNotReady"},
        {"header version 0", "hi", {notReady([](auto& m) { m.headerVersion = 0; })}, "moment.mediaNotReady"},
        {"third item not ready", "hi",
         {readyItem(), readyItem(), notReady([](auto& m) { m.headerVersion = 0; })}, "moment.mediaNotReady"},
    };
    for (const auto& c : cases) {
        // The client is shared by all rows, so earlier posts must be cleared for the checks on
        // none or one to hold.
        client->posts.clear();
        auto publish = [&] {
            // The four lists hold different values, so passing them on in the wrong order would
            // show in the comparison below.
            return runTask(runtime.moments().publish(c.text, c.media, MomentVisibility::partialAllow, {1}, {2}, {3}, {4}));
        };
        if (c.refused) {
            EXPECT_EQ(errorOf([&] { publish(); }), ZunoError::payload(*c.refused)) << c.name;
            // The refusal has to come before the client is called, not after a post has gone out.
            EXPECT_TRUE(client->posts.empty()) << c.name;
        } else {
            EXPECT_EQ(publish(), (PostMomentResult{77, Date(2)})) << c.name;
            ASSERT_EQ(client->posts.size(), 1u) << c.name;
            EXPECT_EQ(client->posts[0],
                      (PostMomentRequest{c.text, c.media, MomentVisibility::partialAllow, {1}, {2}, {3}, {4}}))
                << c.name;
        }
    }
}

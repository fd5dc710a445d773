// The outbox kept in the user's database: rows written when made, shown again and sent in order
// after a restart with their own client ids, removed once the server acknowledged them.
#include <gtest/gtest.h>

#include "tests/app/Outbox/OutboxFixture.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno {
namespace {

using namespace convtest;

constexpr std::int64_t journalUser = 31;

// A scripted server that also records the photo sends' client ids and can hold photos back.
class OutboxServer final : public ScriptedServer {
public:
    std::vector<std::string> photoClientIDs;
    bool holdPhotos = false;

    Task<SendResult> sendPhoto(PhotoUploadRequest request, std::function<void(double)> progress) override {
        photoClientIDs.push_back(request.clientMsgID);
        while (holdPhotos) {
            asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
            co_await t.async_wait(asio::use_awaitable);
        }
        co_return co_await ScriptedServer::sendPhoto(std::move(request), std::move(progress));
    }
};

class OutboxJournal : public ::testing::Test, public OutboxFixture {
protected:
    OutboxJournal() : OutboxFixture(journalUser) {}

    std::shared_ptr<OutboxServer> server = std::make_shared<OutboxServer>();

    std::shared_ptr<ConversationStore> launch(std::shared_ptr<ConversationServing> client, bool online) {
        return OutboxFixture::launch(std::move(client), online, {textRow(41, 7, "earlier words")});
    }
    std::size_t keptFiles() const {
        std::error_code ec;
        std::size_t n = 0;
        for (std::filesystem::directory_iterator it(outboxFolder(), ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    }
};

TEST_F(OutboxJournal, RowsMadeOfflineComeBackAfterARestartAndGoOutOnceInOrder) {
    auto first = launch(nullptr, false);
    run(first->sendText("one", 7));
    run(first->sendText("two", 7, 41));
    run(first->sendPhotoReal(7, picture(90), "image/png"));
    run(first->sendText("three", 8));
    first->sendTextOnDevice("refused", 7, true);
    const auto before = mine(*first);
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(keptFiles(), 1u) << "the photo's private copy";
    for (const auto& entry : std::filesystem::directory_iterator(outboxFolder()))
        EXPECT_EQ(std::filesystem::status(entry).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The process ends: nothing of the store or its database object is left.
    first.reset();
    database.reset();

    auto second = launch(server, false);
    const auto after = mine(*second);
    ASSERT_EQ(after.size(), 5u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].kind, before[i].kind);
        EXPECT_EQ(after[i].conversationID, before[i].conversationID);
        EXPECT_EQ(after[i].clientRequestID, before[i].clientRequestID);
        EXPECT_EQ(after[i].replyToMessageID, before[i].replyToMessageID);
        if (after[i].kind == MessageKind::text) {
            EXPECT_EQ(after[i].text, before[i].text);
        }
        EXPECT_EQ(after[i].status, i == 4 ? MessageStatus::failed : MessageStatus::queued) << "failed rows stay failed";
    }
    EXPECT_EQ(after[1].replyPreview, std::optional<std::string>("earlier words"));
    EXPECT_EQ(after[2].localPhotoData, before[2].localPhotoData);
    EXPECT_TRUE(server->calls.empty()) << "sent while offline";

    second->setConnectionState(ChatConnectionState::online());
    // The failed row waits for its retry; everything else goes out.
    ASSERT_TRUE(runUntil([&] { return second->syncSummary().pendingOutgoingCount == 0; }, std::chrono::seconds(5)));
    std::vector<std::string> sent;
    for (const auto& c : server->calls) sent.push_back(c.name + ":" + c.text);
    EXPECT_EQ(sent, (std::vector<std::string>{"sendText:one", "sendText:two", "sendPhoto:image/jpeg", "sendText:three"}));
    ASSERT_EQ(server->drafts.size(), 3u);
    EXPECT_EQ(server->drafts[0].clientMsgID, before[0].clientRequestID);
    EXPECT_EQ(server->drafts[1].clientMsgID, before[1].clientRequestID);
    EXPECT_EQ(server->drafts[1].parentMessageID, std::optional<std::int64_t>(41));
    EXPECT_EQ(server->drafts[2].clientMsgID, before[3].clientRequestID);
    EXPECT_EQ(server->photoClientIDs, (std::vector<std::string>{before[2].clientRequestID}));

    // Acknowledged rows leave the journal and their copies; the failed one stays for its retry.
    auto left = database->outboxMessages();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].clientRequestID, before[4].clientRequestID);
    EXPECT_EQ(left[0].status, "failed");
    EXPECT_EQ(keptFiles(), 0u);

    // A third launch shows only the failed row: nothing goes out twice.
    second.reset();
    database.reset();
    auto third = launch(server, true);
    runUntilIdle();
    const auto last = mine(*third);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].text, "refused");
    EXPECT_EQ(server->calls.size(), 4u);
}

TEST_F(OutboxJournal, ARetriedRowComesBackQueuedAndADeletedOneNotAtAll) {
    auto first = launch(nullptr, false);
    const auto failed = first->sendTextOnDevice("try again", 7, true);
    run(first->sendText("never mind", 7));
    run(first->sendPhotoReal(8, picture(40), "image/jpeg"));
    ASSERT_TRUE(first->retry(failed.id));
    first->deleteLocalMessage(mine(*first)[1].id);
    first->deleteLocalMessage(mine(*first)[1].id);
    EXPECT_EQ(keptFiles(), 0u) << "a deleted photo's copy stays on disk";
    first.reset();
    database.reset();

    auto second = launch(nullptr, false);
    const auto rows = mine(*second);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "try again");
    EXPECT_EQ(rows[0].status, MessageStatus::queued);
}

TEST_F(OutboxJournal, APhotoWhoseCopyIsGoneIsDroppedAndStrayCopiesAreRemoved) {
    auto first = launch(nullptr, false);
    run(first->sendText("before", 7));
    run(first->sendPhotoReal(7, picture(10), "image/jpeg"));
    run(first->sendText("after", 7));
    const auto photoID = mine(*first)[1].clientRequestID;
    first.reset();
    database.reset();
    std::filesystem::remove(outboxFolder() / (photoID + ".bin"));
    // A copy whose row never landed (the process ended between the two writes).
    paths::writeFileAtomically(outboxFolder() / "stray-copy.bin", "bytes");

    test::LogCapture log;
    auto second = launch(server, false);
    EXPECT_EQ(texts(mine(*second)), (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(database->outboxMessages().size(), 2u);
    EXPECT_EQ(keptFiles(), 0u);
    EXPECT_EQ(log.countStartingWith("[Outbox] dropped a kept photo whose copy is gone"), 1u);
}

// Online, a message written while an earlier photo of the chat is still going up waits for it,
// so the chat's order on the server is the order it was written in.
TEST_F(OutboxJournal, LaterRowsWaitForAnEarlierUploadOfTheirChat) {
    auto store = launch(server, true);
    server->holdPhotos = true;
    run(store->sendPhotoReal(7, picture(70), "image/jpeg"));
    run(store->sendText("after the photo", 7));
    run(store->sendText("another chat", 8));
    runUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(server->photoClientIDs.size(), 1u) << "the photo is going up";
    EXPECT_TRUE(server->calls.empty()) << "a text overtook the photo";
    std::vector<std::string> sent;
    EXPECT_EQ(database->outboxMessages().size(), 3u);

    server->holdPhotos = false;
    ASSERT_TRUE(runUntil([&] { return store->syncSummary().pendingOutgoingCount == 0; }, std::chrono::seconds(5)));
    sent.clear();
    for (const auto& c : server->calls) sent.push_back(c.name + ":" + c.text);
    EXPECT_EQ(sent, (std::vector<std::string>{"sendPhoto:image/jpeg", "sendText:after the photo", "sendText:another chat"}));
    EXPECT_TRUE(database->outboxMessages().empty());
    for (const auto& m : mine(*store)) EXPECT_EQ(m.status, MessageStatus::sent) << m.text;
}

} // namespace
} // namespace zuno

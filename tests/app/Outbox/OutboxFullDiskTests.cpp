// A full disk while sending: a row the journal cannot keep is not sent and never shows as sent;
// the person reads why, the log says what failed, and a retry once there is room sends it once.
#include <gtest/gtest.h>

#include <functional>

#include "tests/app/Outbox/OutboxFixture.hpp"
#include "tests/support/FullDisk.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno {
namespace {

using namespace convtest;

constexpr std::int64_t me = 32;

class OutboxFullDisk : public ::testing::Test, public OutboxFixture {
protected:
    OutboxFullDisk() : OutboxFixture(me) {}

    test::FullDisk disk; // before the database, so the database writes through it
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
};

TEST_F(OutboxFullDisk, ARowThatCannotBeKeptFailsVisiblyAndIsNotSent) {
    auto store = launch(server, true, {});
    struct Case {
        const char* name;
        bool online;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"text", true, [&] { run(store->sendText("hello", 7)); }},
        {"text while offline", false, [&] { run(store->sendText("later", 7)); }},
        {"photo", true, [&] { run(store->sendPhotoReal(7, picture(80), "image/jpeg")); }},
        {"location", true, [&] { store->sendLocation(31.2, 121.5, "Office", "1 Road", 8); }},
    };
    test::LogCapture log;
    disk.fill();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setConnectionState(c.online ? ChatConnectionState::online() : ChatConnectionState::offline());
        const auto before = mine(*store).size();
        c.send();
        runUntilIdle();
        const auto rows = mine(*store);
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.back().status, MessageStatus::failed);
        EXPECT_EQ(store->connectionState().detail(), "存储空间不足，消息未发送");
        EXPECT_TRUE(!std::filesystem::exists(outboxFolder()) || std::filesystem::is_empty(outboxFolder())) << "a copy of a row not kept stays taking room";
    }
    EXPECT_TRUE(server->calls.empty()) << "a row that could not be kept went out";
    for (const auto& row : mine(*store)) EXPECT_EQ(row.status, MessageStatus::failed) << row.text;
    EXPECT_EQ(log.countStartingWith("[Outbox] not sending a row that could not be kept: database or disk is full"),
              std::size(cases));

    // With room again, a retry keeps each row first, then sends it once.
    disk.empty();
    store->setConnectionState(ChatConnectionState::online());
    for (const auto& row : mine(*store)) ASSERT_TRUE(store->retry(row.id)) << row.text;
    ASSERT_TRUE(runUntil([&] { return store->syncSummary().pendingOutgoingCount == 0; }, std::chrono::seconds(5)));
    std::vector<std::string> sent;
    for (const auto& call : server->calls) sent.push_back(call.name + ":" + call.text);
    EXPECT_EQ(sent, (std::vector<std::string>{"sendText:hello", "sendText:later", "sendPhoto:image/jpeg", "sendText:"}));
    for (const auto& row : mine(*store)) EXPECT_EQ(row.status, MessageStatus::sent) << row.text;
    EXPECT_TRUE(database->outboxMessages().empty());
}

// A retry while the disk is still full keeps the row failed and sends nothing.
TEST_F(OutboxFullDisk, ARetryThatStillCannotKeepTheRowSendsNothing) {
    auto store = launch(server, true, {});
    disk.fill();
    run(store->sendText("hello", 7));
    const auto row = mine(*store).front();
    ASSERT_EQ(row.status, MessageStatus::failed);
    store->setConnectionState(ChatConnectionState::online());
    const auto retried = store->retry(row.id);
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->status, MessageStatus::failed);
    runUntilIdle();
    EXPECT_TRUE(server->calls.empty());
    EXPECT_EQ(mine(*store).front().status, MessageStatus::failed);
}

} // namespace
} // namespace zuno

// The development server restarts under two running apps: the one who only reads hears again
// without sending anything, each time (what was sent while his app was away, and what is pushed
// once it is back), and nothing is logged as a protocol error.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/App/ZunoSession.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/app/DevWorldSessions.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/dev/DevWorld.hpp"

namespace zuno {
namespace {

using test::runTask;
using namespace std::chrono_literals;

class ServerRestartWorld : public ::testing::Test {
protected:
    std::unique_ptr<dev::DevWorld> start(std::uint16_t port) {
        return std::make_unique<dev::DevWorld>(port, test::DevMailbox::receiver(mailbox_), dev::DevWorld::defaultPassphrase,
                                               file_);
    }

    std::int64_t seededID(const std::string& email) const {
        for (const auto& u : dev_->seededUsers())
            if (u.email == email) return u.id;
        ADD_FAILURE() << email << " is not seeded";
        return 0;
    }

    static bool arrives(ZunoSession& s, std::int64_t chat, std::int64_t messageID, std::chrono::milliseconds within) {
        return runUntil(
            [&] {
                for (const auto& m : s.localDB()->messages(chat))
                    if (m.messageId == messageID) return true;
                return false;
            },
            within);
    }

    std::shared_ptr<test::DevMailbox> mailbox_ = std::make_shared<test::DevMailbox>();
    std::filesystem::path file_ = paths::dataRoot() / "dev-server" / "restart-world.db";
    std::unique_ptr<dev::DevWorld> dev_;
};

TEST_F(ServerRestartWorld, AReaderWhoNeverSendsHearsTheNextTextAfterEachRestart) {
    test::LogCapture logs;
    dev_ = start(0);
    const auto port = dev_->server().port();
    auto alice = test::signInByCode(*dev_, *mailbox_, "alice@zunora.test", dev_->passphrase());
    auto bob = test::signInByCode(*dev_, *mailbox_, "bob@zunora.test", dev_->passphrase());
    const auto chat = dev_->world().directConversation(seededID("alice@zunora.test"), seededID("bob@zunora.test"));

    const auto before = runTask(alice->zuno.get()->sendText(SendDraft("cid-0", chat, "重启之前", std::nullopt, std::nullopt)));
    ASSERT_TRUE(arrives(*bob, chat, before.messageID, 5s));

    auto send = [&](const std::string& text) {
        return runTask(alice->zuno.get()->sendText(SendDraft("cid-" + text, chat, text, std::nullopt, std::nullopt)));
    };
    for (std::uint64_t restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        dev_.reset();
        dev_ = start(port);
        // Sent before Bob's app is back: it reaches him when his app catches up.
        const auto meanwhile = send("重启之后 " + std::to_string(restart));
        EXPECT_TRUE(arrives(*bob, chat, meanwhile.messageID, 10s));
        // Sent once it is back: pushed to him as before.
        ASSERT_TRUE(runUntil([&] { return bob->zuno.get()->reconnectCount() == restart; }, 10s));
        const auto pushed = send("又一条 " + std::to_string(restart));
        EXPECT_TRUE(arrives(*bob, chat, pushed.messageID, 10s));
    }
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find("protocol_error"), std::string::npos) << line;
    runTask(alice->zuno.get()->close());
    runTask(bob->zuno.get()->close());
}

} // namespace
} // namespace zuno

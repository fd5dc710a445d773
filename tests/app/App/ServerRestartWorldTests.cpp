// The development server restarts under two running apps: the one who only reads hears again
// without sending anything, each time (what was sent while his app was away, and what is pushed
// once it is back), and nothing is logged as a protocol error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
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
#include "tests/support/fake/WorldStore.hpp"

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

    // A text sent as the server goes away may be written into the connection that is closing and
    // its answer lost with it: it is sent again under its client id, as the app's retry does, and
    // the server answers with the same message.
    static SendResult sendAcrossRestart(ZunoSession& s, const SendDraft& draft) {
        try {
            return runTask(s.zuno.get()->sendText(draft));
        } catch (const ZunoError& e) {
            if (!e.is<ZunoError::Network>()) throw;
        }
        return runTask(s.zuno.get()->sendText(draft));
    }

    // The server on a port of its own, Alice and Bob signed in to it, and their chat, in which a
    // first text has reached Bob.
    void startWithAliceAndBob() {
        dev_ = start(0);
        port_ = dev_->server().port();
        alice_ = test::signInByCode(*dev_, *mailbox_, "alice@zunora.test", dev_->passphrase());
        bob_ = test::signInByCode(*dev_, *mailbox_, "bob@zunora.test", dev_->passphrase());
        chat_ = dev_->world().directConversation(seededID("alice@zunora.test"), seededID("bob@zunora.test"));
        const auto before = runTask(alice_->zuno.get()->sendText(SendDraft("cid-before", chat_, "重启之前", std::nullopt, std::nullopt)));
        ASSERT_TRUE(arrives(*bob_, chat_, before.messageID, 5s));
    }

    void TearDown() override {
        for (auto* session : {&alice_, &bob_})
            if (*session) runTask((*session)->zuno.get()->close());
    }

    std::shared_ptr<test::DevMailbox> mailbox_ = std::make_shared<test::DevMailbox>();
    std::filesystem::path file_ = paths::dataRoot() / "dev-server" / "restart-world.db";
    std::unique_ptr<dev::DevWorld> dev_;
    std::uint16_t port_ = 0;
    std::shared_ptr<ZunoSession> alice_, bob_;
    std::int64_t chat_ = 0;
};

TEST_F(ServerRestartWorld, AReaderWhoNeverSendsHearsTheNextTextAfterEachRestart) {
    test::LogCapture logs;
    startWithAliceAndBob();
    if (HasFatalFailure()) return;
    auto send = [&](const std::string& text) {
        return sendAcrossRestart(*alice_, SendDraft("cid-" + text, chat_, text, std::nullopt, std::nullopt));
    };
    for (std::uint64_t restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        dev_.reset();
        dev_ = start(port_);
        // Sent before Bob's app is back: it reaches him when his app catches up.
        const auto meanwhile = send("重启之后 " + std::to_string(restart));
        EXPECT_TRUE(arrives(*bob_, chat_, meanwhile.messageID, 10s));
        // Sent once it is back: pushed to him as before.
        ASSERT_TRUE(runUntil([&] { return bob_->zuno.get()->reconnectCount() == restart; }, 10s));
        const auto pushed = send("又一条 " + std::to_string(restart));
        EXPECT_TRUE(arrives(*bob_, chat_, pushed.messageID, 10s));
    }
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find("protocol_error"), std::string::npos) << line;
}

// The server is killed while it keeps a text: Alice has no answer for it, and after the restart
// she writes on and sends it again under its client id. Bob, who only reads, gets each text once,
// and no position of his stream comes to him twice with different objects.
TEST_F(ServerRestartWorld, AServerKilledBeforeItKeptATextHandsOutNoPositionTwice) {
    test::LogCapture logs;
    startWithAliceAndBob();
    if (HasFatalFailure()) return;
    const auto bobHad = bob_->localDB()->messages(chat_).size();

    // Killed while it keeps the text: none of it reaches the file.
    dev_->store().beforeCommit([](std::size_t staged) {
        if (staged > 0) throw std::runtime_error("killed");
    });
    const SendDraft lost("cid-lost", chat_, "没存下的", std::nullopt, std::nullopt);
    EXPECT_THROW(runTask(alice_->zuno.get()->sendText(lost)), std::exception);
    dev_.reset();
    dev_ = start(port_);

    const auto next = sendAcrossRestart(*alice_, SendDraft("cid-next", chat_, "重启之后", std::nullopt, std::nullopt));
    const auto again = sendAcrossRestart(*alice_, lost);
    EXPECT_TRUE(arrives(*bob_, chat_, next.messageID, 10s));
    EXPECT_TRUE(arrives(*bob_, chat_, again.messageID, 10s));
    std::vector<std::string> read;
    for (const auto& m : bob_->localDB()->messages(chat_)) read.push_back(stringOf(m.payload));
    EXPECT_EQ(read.size(), bobHad + 2);
    EXPECT_EQ(std::count(read.begin(), read.end(), "重启之后"), 1);
    EXPECT_EQ(std::count(read.begin(), read.end(), "没存下的"), 1);
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find("position already held with other objects"), std::string::npos) << line;
        EXPECT_EQ(line.find("protocol_error"), std::string::npos) << line;
    }
}

} // namespace
} // namespace zuno

// The reader's connection goes silent under two running apps: it stays open and nothing passes on
// it either way, while a new connection would be answered. The one who only reads still gets the
// text written meanwhile and the one after it, without sending anything.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/App/ZunoSession.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/MainExecutor.hpp"
#include "tests/app/DevWorldSessions.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/StallingRelay.hpp"
#include "tests/support/dev/DevWorld.hpp"

namespace zuno {
namespace {

using test::runTask;
using namespace std::chrono_literals;

std::int64_t seededID(const dev::DevWorld& dev, const std::string& email) {
    for (const auto& u : dev.seededUsers())
        if (u.email == email) return u.id;
    ADD_FAILURE() << email << " is not seeded";
    return 0;
}

bool arrives(ZunoSession& s, std::int64_t chat, std::int64_t messageID) {
    return runUntil(
        [&] {
            for (const auto& m : s.localDB()->messages(chat))
                if (m.messageId == messageID) return true;
            return false;
        },
        10s);
}

TEST(SilentLinkWorld, AReaderWhoNeverSendsHearsTheTextWrittenWhileHisLinkWentSilentAndTheNext) {
    auto mailbox = std::make_shared<test::DevMailbox>();
    dev::DevWorld dev(0, test::DevMailbox::receiver(mailbox));
    test::StallingRelay relay(dev.server().port());
    WebSocketOptions webSocket;
    webSocket.silenceLimit = 1s;
    // A handshake caught by the stall (a try that began just before it) fails soon too.
    webSocket.handshakeTimeout = 3s;
    auto alice = test::signInByCode(dev, *mailbox, "alice@zunora.test", dev.passphrase());
    auto bob = test::signInByCode(dev, *mailbox, "bob@zunora.test", dev.passphrase(),
                                  test::devSession(dev, relay.wsURL(), webSocket));
    const auto chat = dev.world().directConversation(seededID(dev, "alice@zunora.test"), seededID(dev, "bob@zunora.test"));
    auto send = [&](const std::string& text) {
        return runTask(alice->zuno.get()->sendText(SendDraft("cid-" + text, chat, text, std::nullopt, std::nullopt)));
    };
    ASSERT_TRUE(arrives(*bob, chat, send("之前").messageID));

    const auto reconnects = bob->zuno.get()->reconnectCount();
    relay.stall();
    const auto meanwhile = send("停顿之中");
    EXPECT_TRUE(arrives(*bob, chat, meanwhile.messageID));
    // Pushed on the link that replaced the silent one.
    ASSERT_TRUE(runUntil([&] { return bob->zuno.get()->reconnectCount() > reconnects; }, 10s));
    EXPECT_TRUE(arrives(*bob, chat, send("之后").messageID));
    EXPECT_GE(relay.accepted(), 2u);

    runTask(alice->zuno.get()->close());
    runTask(bob->zuno.get()->close());
}

} // namespace
} // namespace zuno

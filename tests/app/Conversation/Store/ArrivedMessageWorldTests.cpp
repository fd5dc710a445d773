// A pushed text is shown in the open chat as soon as it arrives, whether or not the user's
// database can keep it yet; it is kept once a write succeeds, shown once, and the log names it by
// ids only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "core/Storage/LocalDatabase.hpp"
#include "tests/app/Conversation/Store/StoreWorldFixture.hpp"
#include "tests/support/FullDisk.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno::convtest {
namespace {

using namespace std::chrono_literals;

class ArrivedMessageWorld : public ::testing::Test, public StoreWorldFixture {
protected:
    void SetUp() override {
        alice = w.addUser("alice", "Alice");
        bob = w.addUser("bob", "Bob");
        w.world.makeFriends(alice, bob);
        chat = w.world.directConversation(alice, bob);
    }
    void TearDown() override {
        disk.empty();
        signOut({&b});
    }
    // Bob signed in with the chat open; a write his database could not do is tried again after `retry`.
    void openBob(std::chrono::steady_clock::duration retry) {
        ZunoSessionOptions options;
        options.clientTiming.rpcCallTimeout = 5s;
        options.clientTiming.keepRetryDelay = retry;
        auto session = std::make_shared<ZunoSession>(w.server.rpcURL(), w.server.wsURL(), nullptr,
                                                     ZunoSession::FrameTransportFactory{}, options);
        test::runTask(session->wire(w.issueTokens(bob)));
        b = Device{session, makeStore()};
        b.session->populateCachedConversations(b.store);
        run(b.session->populateConversations(b.store));
        b.store->openConversation(chat);
        run(b.store->fetchHistory(chat));
        // A device whose stream lags takes its first push in through the repair; the pushes
        // after it continue the stream.
        const auto settled = w.world.sendMessage(alice, chat, 1, bytesOf("with room"), {}, 0, {});
        ASSERT_TRUE(runUntil([&] { return kept(settled.id); }, 5s));
        runUntilIdle();
    }
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : b.store->visibleMessages(chat))
            if (m.kind != MessageKind::system) texts.push_back(m.text);
        return texts;
    }
    bool kept(std::int64_t id) const { return b.session->localDB()->message(id).has_value(); }

    test::FullDisk disk; // before any database, so each writes through it
    std::int64_t alice = 0, bob = 0, chat = 0;
    Device b;
    test::LogCapture log;
};

TEST_F(ArrivedMessageWorld, ATextTheDatabaseCannotKeepIsShownAndKeptOnceAWriteSucceeds) {
    struct Case {
        const char* name;
        std::chrono::steady_clock::duration retry;
        // Sent with room again, before the retry is due: its own write brings the first along.
        bool laterText;
    };
    const Case cases[] = {
        {"kept by the retry", 20ms, false},
        {"kept with a later text", std::chrono::hours(1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openBob(c.retry);
        const auto before = shownTexts();
        disk.fill();
        const auto first = w.world.sendMessage(alice, chat, 1, bytesOf("written on a full disk"), {}, 0, {});
        ASSERT_TRUE(runUntil([&] { return shownTexts().size() == before.size() + 1; }, 5s)) << "the text waited for the write";
        EXPECT_EQ(shownTexts().back(), "written on a full disk");
        EXPECT_FALSE(kept(first.id));
        ASSERT_TRUE(runUntil([&] { return log.contains("messages=" + std::to_string(first.id)); }, 5s));
        EXPECT_FALSE(log.contains("written on a full disk")) << "the text reached the log";

        disk.empty();
        std::vector<std::string> expected = before;
        expected.push_back("written on a full disk");
        if (c.laterText) {
            w.world.sendMessage(alice, chat, 1, bytesOf("with room again"), {}, 0, {});
            expected.push_back("with room again");
        }
        ASSERT_TRUE(runUntil([&] { return kept(first.id); }, 5s)) << "never kept";
        ASSERT_TRUE(runUntil([&] { return shownTexts() == expected; }, 5s));
        // The read-back confirms the row: it is neither doubled nor moved.
        runUntilIdle();
        EXPECT_EQ(shownTexts(), expected);
        signOut({&b});
    }
}

} // namespace
} // namespace zuno::convtest

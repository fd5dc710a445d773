// The development world's seeded people, each signed in and unlocked on a device of their own
// as a person does it (e-mail code, then the passphrase): what the server stores of their texts
// is sealed, and the other side reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/App/ZunoSession.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/Api/ConversationRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "tests/app/DevWorldSessions.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/dev/DevWorld.hpp"

namespace zuno {
namespace {

using test::runTask;

class SeededPeopleEncryption : public ::testing::Test {
protected:
    SeededPeopleEncryption() : mailbox_(std::make_shared<test::DevMailbox>()), dev_(0, test::DevMailbox::receiver(mailbox_)) {}

    // Signed in by e-mail code; unlocked with `passphrase` when given.
    std::shared_ptr<ZunoSession> signIn(const std::string& email, const std::string& passphrase) {
        return test::signInByCode(dev_, *mailbox_, email, passphrase);
    }

    std::int64_t idOf(const std::string& email) const {
        for (const auto& u : dev_.seededUsers())
            if (u.email == email) return u.id;
        ADD_FAILURE() << email << " is not seeded";
        return 0;
    }

    std::shared_ptr<test::DevMailbox> mailbox_;
    dev::DevWorld dev_;
};

TEST_F(SeededPeopleEncryption, TextsBetweenUnlockedPeopleAreStoredSealedAndReadOnTheOtherSide) {
    auto alice = signIn("alice@zunora.test", dev_.passphrase());
    auto bob = signIn("bob@zunora.test", dev_.passphrase());
    const auto chat = dev_.world().directConversation(idOf("alice@zunora.test"), idOf("bob@zunora.test"));

    // The seeded past was sealed as their clients would have sealed it.
    const auto past = dev_.world().conversation(chat)->messages;
    ASSERT_EQ(past.size(), 2u);
    EXPECT_NE(past[0].payload, bytesOf("你好，Bob！"));
    EXPECT_EQ(runTask(bob->zuno.get()->decryptedPayloadIfNeeded(chat, past[0].payload, {})), bytesOf("你好，Bob！"));
    EXPECT_EQ(runTask(alice->zuno.get()->decryptedPayloadIfNeeded(chat, past[1].payload, {})), bytesOf("嗨，Alice。"));

    // Their group's key is kept wrapped for each of them.
    std::int64_t group = 0;
    for (const auto& c : dev_.world().conversationsOf(idOf("alice@zunora.test")))
        if (c.isGroup) group = c.id;
    ASSERT_NE(group, 0);

    // Each way, and in the group, a new text leaves sealed and opens on the other side.
    const struct {
        std::shared_ptr<ZunoSession> from, to;
        std::int64_t conversation;
        std::string text;
    } cases[] = {{alice, bob, chat, "周六见，记得带水"}, {bob, alice, chat, "好的 👍"}, {alice, bob, group, "都几点出发？"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto sent = runTask(
            c.from->zuno.get()->sendText(SendDraft("cid-" + c.text, c.conversation, c.text, std::nullopt, std::nullopt)));
        const auto stored = dev_.world().message(sent.messageID);
        ASSERT_TRUE(stored);
        EXPECT_NE(stored->payload, bytesOf(c.text));
        EXPECT_EQ(stored->payload.size(), bytesOf(c.text).size() + 28);
        EXPECT_EQ(runTask(c.to->zuno.get()->decryptedPayloadIfNeeded(c.conversation, stored->payload, {})),
                  bytesOf(c.text));
    }
}

// The fallback kept for a device without the identity key: its texts leave unsealed, and the
// other side, which has a key for the chat, shows them as they came.
TEST_F(SeededPeopleEncryption, ADeviceWithoutTheIdentityKeySendsUnsealedAndIsStillRead) {
    const auto chat = dev_.world().directConversation(idOf("alice@zunora.test"), idOf("carol@zunora.test"));
    auto alice = signIn("alice@zunora.test", dev_.passphrase());
    auto carol = signIn("carol@zunora.test", "");

    auto sent = runTask(carol->zuno.get()->sendText(SendDraft("cid-carol", chat, "我还没解锁", std::nullopt, std::nullopt)));
    EXPECT_EQ(dev_.world().message(sent.messageID)->payload, bytesOf("我还没解锁"));
    EXPECT_EQ(runTask(alice->zuno.get()->decryptedPayloadIfNeeded(chat, bytesOf("我还没解锁"), {})), bytesOf("我还没解锁"));
}

} // namespace
} // namespace zuno

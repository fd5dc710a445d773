// A person who signs up on the development world while others are already signed in: the chats
// made after everyone's start reach each member as pushes, and still every text leaves sealed
// and opens on the other side.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/App/ZunoSession.hpp"
#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/MainExecutor.hpp"
#include "tests/app/DevWorldSessions.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/dev/DevWorld.hpp"

namespace zuno {
namespace {

using test::runTask;
using namespace std::chrono_literals;

class NewcomerEncryption : public ::testing::Test {
protected:
    NewcomerEncryption() : mailbox_(std::make_shared<test::DevMailbox>()), dev_(0, test::DevMailbox::receiver(mailbox_)) {}

    std::shared_ptr<ZunoSession> signIn(const std::string& email) {
        return test::signInByCode(dev_, *mailbox_, email, dev_.passphrase());
    }

    // Signs up through the onboarding steps: e-mail code, nickname, passphrase.
    std::shared_ptr<ZunoSession> signUp(const std::string& email, const std::string& nickname) {
        auto session = test::devSession(dev_);
        auto model = std::make_shared<OnboardingFlowModel>();
        model->startSetup();
        model->chooseEmailLogin();
        model->switchEmailLoginTab(OnboardingFlowModel::EmailLoginTab::otp);
        model->email = email;
        runTask(model->sendOtp(session));
        model->otp = mailbox_->codeFor(email);
        runTask(model->verifyOtp(session));
        model->nickname = nickname;
        model->saveProfile();
        model->passphrase = "2468";
        model->acceptPassphraseWarning();
        model->createPassphraseNext();
        model->confirmPassphrase = "2468";
        runTask(model->confirmPassphraseNext(session), 60s);
        EXPECT_EQ(model->step.get(), OnboardingFlowModel::Step::complete) << email;
        EXPECT_TRUE(model->errors.get().empty()) << email;
        return session;
    }

    std::int64_t idOf(const std::string& email) const {
        for (const auto& u : dev_.seededUsers())
            if (u.email == email) return u.id;
        ADD_FAILURE() << email << " is not seeded";
        return 0;
    }

    // The body the session's read model keeps of a message, once its push has been taken in.
    static std::optional<Bytes> storedBody(ZunoSession& session, std::int64_t messageID) {
        std::optional<Bytes> body;
        runUntil(
            [&] {
                if (auto row = session.localDB()->message(messageID)) body = row->payload;
                return body.has_value();
            },
            5s);
        return body;
    }

    static SendResult send(ZunoSession& from, std::int64_t conversation, const std::string& text) {
        return runTask(from.zuno.get()->sendText(SendDraft("cid-" + text, conversation, text, std::nullopt, std::nullopt)));
    }

    std::shared_ptr<test::DevMailbox> mailbox_;
    dev::DevWorld dev_;
};

// Bob and Alice were signed in before the newcomer existed; the chat and the group she makes reach
// them only as pushes. Each text is stored sealed and read as written by every other member,
// from the push alone.
TEST_F(NewcomerEncryption, ChatsMadeAfterStartUpAreSealedBothWays) {
    test::LogCapture logs;
    auto bob = signIn("bob@zunora.test");
    auto alice = signIn("alice@zunora.test");
    auto newbie = signUp("newbie@example.org", "Newbie 新人");
    const auto newbieID = newbie->currentUserID.get();
    const auto bobID = idOf("bob@zunora.test");
    const auto aliceID = idOf("alice@zunora.test");
    dev_.world().makeFriends(newbieID, bobID);
    dev_.world().makeFriends(newbieID, aliceID);

    const auto chat = runTask(newbie->zuno.get()->createDirectConversation(bobID));
    const auto group = runTask(newbie->zuno.get()->createGroup("新人群", {bobID, aliceID}));

    const struct {
        const char* name;
        std::shared_ptr<ZunoSession> from;
        std::int64_t conversation;
        std::vector<std::shared_ptr<ZunoSession>> readers;
        std::string text;
    } cases[] = {
        {"the newcomer writes first", newbie, chat, {bob}, "你好 Bob，我是新来的"},
        {"Bob answers in a chat he heard of by push", bob, chat, {newbie}, "欢迎！"},
        {"the newcomer writes to her new group", newbie, group, {bob, alice}, "大家好"},
        {"a member answers in the group", alice, group, {newbie, bob}, "欢迎加入"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = send(*c.from, c.conversation, c.text);
        const auto kept = dev_.world().message(sent.messageID);
        ASSERT_TRUE(kept);
        EXPECT_NE(kept->payload, bytesOf(c.text));
        EXPECT_EQ(kept->payload.size(), bytesOf(c.text).size() + 28);
        for (const auto& reader : c.readers) {
            const auto body = storedBody(*reader, sent.messageID);
            ASSERT_TRUE(body) << "the push did not reach user " << reader->currentUserID.get();
            EXPECT_EQ(*body, bytesOf(c.text)) << "user " << reader->currentUserID.get();
        }
    }
    EXPECT_EQ(logs.countStartingWith("[ZunoClient] sendText without session key"), 0u);
    EXPECT_FALSE(logs.contains("reason=no session key"));
}

// The nickname given at sign-up is what the others are shown: in a friend request, a search and
// the title of the chat she starts.
TEST_F(NewcomerEncryption, TheSignUpNicknameIsWhatOthersSee) {
    auto bob = signIn("bob@zunora.test");
    auto newbie = signUp("newbie@example.org", "Newbie 新人");
    const auto bobID = idOf("bob@zunora.test");

    (void)runTask(newbie->zuno.get()->requestFriend(bobID, "你好"));
    const auto requests = runTask(bob->zuno.get()->listFriendRequests());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].nickname, "Newbie 新人");

    const auto found = runTask(bob->zuno.get()->searchUsers("Newbie"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].userID, newbie->currentUserID.get());

    runTask(bob->zuno.get()->acceptFriendRequest(requests[0].requestID));
    const auto chat = runTask(newbie->zuno.get()->createDirectConversation(bobID));
    std::string title;
    for (const auto& c : runTask(bob->zuno.get()->listConversations()))
        if (c.conversationID == chat) title = c.title;
    EXPECT_EQ(title, "Newbie 新人");
}

} // namespace
} // namespace zuno

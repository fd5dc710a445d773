// The development server keeps its world in a file: a person who signed up, made a friend and
// chatted finds all of it again after the server was stopped and started, through the real
// client; a kept world is not seeded again; and every part of the world comes back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/App/ZunoSession.hpp"
#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "core/Messaging/ChunkedDownloader.hpp"
#include "core/Messaging/MediaPayloadDecoder.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/Api/ConversationRecords.hpp"
#include "core/Network/Api/MediaSendRecords.hpp"
#include "core/Network/Api/SocialRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/Image.hpp"
#include "tests/app/DevWorldSessions.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/dev/DevWorld.hpp"
#include "tests/support/fake/WorldRecords.hpp"
#include "tests/support/fake/WorldStore.hpp"

namespace zuno {
namespace {

using test::runTask;

class KeptDevWorld : public ::testing::Test {
protected:
    std::unique_ptr<dev::DevWorld> start(const std::string& passphrase = dev::DevWorld::defaultPassphrase) {
        return std::make_unique<dev::DevWorld>(0, test::DevMailbox::receiver(mailbox_), passphrase, file_);
    }

    // A new person signs up as the wizard does it: e-mail code, nickname, passphrase.
    std::shared_ptr<ZunoSession> signUp(dev::DevWorld& dev, const std::string& email, const std::string& passphrase) {
        auto s = test::devSession(dev);
        auto model = std::make_shared<OnboardingFlowModel>();
        model->startSetup();
        model->chooseEmailLogin();
        model->switchEmailLoginTab(OnboardingFlowModel::EmailLoginTab::otp);
        model->email = email;
        runTask(model->sendOtp(s));
        model->otp = mailbox_->codeFor(email);
        runTask(model->verifyOtp(s));
        model->nickname = "小新";
        model->saveProfile();
        model->passphrase = passphrase;
        model->acceptPassphraseWarning();
        model->createPassphraseNext();
        model->confirmPassphrase = passphrase;
        runTask(model->confirmPassphraseNext(s), std::chrono::seconds(60));
        EXPECT_EQ(model->step.get(), OnboardingFlowModel::Step::complete);
        runTask(s->zuno.get()->updateMe("小新", "", ""));
        return s;
    }

    // A person with an identity signs in by e-mail code and unlocks it on this device.
    std::shared_ptr<ZunoSession> signIn(dev::DevWorld& dev, const std::string& email, const std::string& passphrase) {
        return test::signInByCode(dev, *mailbox_, email, passphrase);
    }

    static void close(std::shared_ptr<ZunoSession>& s) {
        runTask(s->zuno.get()->close());
        s.reset();
    }

    // What a person reads of a chat: every message opened by their own client.
    static std::vector<std::pair<std::int64_t, Bytes>> readChat(ZunoSession& s, std::int64_t chat) {
        std::vector<std::pair<std::int64_t, Bytes>> out;
        for (const auto& m : runTask(s.zuno.get()->pullHistory(chat, 0, 50)))
            out.emplace_back(m.messageID, runTask(s.zuno.get()->decryptedPayloadIfNeeded(chat, m.payload, {})));
        return out;
    }

    // Whether a message reached the person's device through the pushed updates.
    static bool arrives(ZunoSession& s, std::int64_t chat, std::int64_t messageID) {
        return runUntil([&] {
            for (const auto& m : s.localDB()->messages(chat))
                if (m.messageId == messageID) return true;
            return false;
        });
    }

    static std::int64_t seededID(const dev::DevWorld& dev, const std::string& email) {
        for (const auto& u : dev.seededUsers())
            if (u.email == email) return u.id;
        ADD_FAILURE() << email << " is not seeded";
        return 0;
    }

    std::shared_ptr<test::DevMailbox> mailbox_ = std::make_shared<test::DevMailbox>();
    std::filesystem::path file_ = paths::dataRoot() / "dev-server" / "world.db";
};

TEST_F(KeptDevWorld, APersonsAccountFriendChatAndPhotoOutliveARestartOfTheServer) {
    const std::string passphrase = "1357";
    auto first = start();
    EXPECT_FALSE(first->restored());
    const auto bobID = seededID(*first, "bob@zunora.test");

    // Newbie signs up, finds Bob and asks to be friends; Bob accepts on a device of his own.
    auto newbie = signUp(*first, "newbie@example.com", passphrase);
    const auto newbieID = newbie->currentUserID.get();
    const auto found = runTask(newbie->zuno.get()->searchUsers("Bob"));
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].userID, bobID);
    runTask(newbie->zuno.get()->requestFriend(bobID, "我是小新"));
    auto bob = signIn(*first, "bob@zunora.test", first->passphrase());
    const auto requests = runTask(bob->zuno.get()->listFriendRequests());
    ASSERT_EQ(requests.size(), 1u);
    runTask(bob->zuno.get()->acceptFriendRequest(requests[0].requestID));

    // They talk, and Newbie sends a photo.
    const auto chat = runTask(newbie->zuno.get()->createDirectConversation(bobID));
    runTask(newbie->zuno.get()->listConversations());
    runTask(bob->zuno.get()->listConversations());
    runTask(newbie->zuno.get()->sendText(SendDraft("cid-n1", chat, "Bob 你好", std::nullopt, std::nullopt)));
    runTask(bob->zuno.get()->sendText(SendDraft("cid-b1", chat, "欢迎！", std::nullopt, std::nullopt)));
    const auto jpeg = *media::encodeJpeg(media::Image{32, 24, Bytes(32 * 24 * 4, 90)}, 0.9);
    const auto photo = runTask(newbie->zuno.get()->sendPhoto(PhotoUploadRequest{chat, jpeg, "image/jpeg", ""}));
    EXPECT_TRUE(arrives(*bob, chat, photo.messageID));

    const auto newbieRead = readChat(*newbie, chat);
    const auto bobRead = readChat(*bob, chat);
    ASSERT_EQ(newbieRead.size(), 3u);
    EXPECT_EQ(newbieRead[0].second, bytesOf("Bob 你好"));
    EXPECT_EQ(bobRead, newbieRead);
    const auto photoPayload = MediaPayloadDecoder::decode(newbieRead[2].second);
    ASSERT_TRUE(photoPayload && !photoPayload->sizes.empty());
    const auto photoBody = runTask(
        ChunkedDownloader(newbie->zuno.get()).fetch(photoPayload->sizes[0].objectRef, photoPayload->sizes[0].contentKey));
    const auto identity = *first->accounts().user(newbieID);
    const auto alice = seededID(*first, "alice@zunora.test");
    const auto seededChat = first->world().directConversation(alice, bobID);
    const auto seededPast = first->world().conversation(seededChat)->messages;
    std::int64_t group = 0;
    for (const auto& c : first->world().conversationsOf(bobID))
        if (c.isGroup) group = c.id;
    ASSERT_NE(group, 0);
    const auto groupKeys = [&](dev::DevWorld& dev) {
        std::lock_guard lock(dev.accounts().mutex);
        return dev.accounts().wrappedGroupKeys;
    };
    const auto keysBefore = groupKeys(*first);
    ASSERT_TRUE(keysBefore.contains({group, bobID}));
    const auto newbieTokens = *newbie->tokens.get();

    // Stopped as Ctrl-C stops it, and started again on the same file.
    close(newbie);
    close(bob);
    first.reset();
    auto second = start();
    EXPECT_TRUE(second->restored());

    // Not seeded over: the same people, the same seeded past, the same group key.
    EXPECT_EQ(seededID(*second, "bob@zunora.test"), bobID);
    EXPECT_EQ(second->world().conversation(seededChat)->messages.size(), seededPast.size());
    std::size_t groups = 0;
    for (const auto& c : second->world().conversationsOf(bobID)) groups += c.isGroup;
    EXPECT_EQ(groups, 1u);

    // Newbie's app keeps its saved session: the tokens still work, the identity on the server
    // is the one made at sign-up, Bob is a friend, and the chat and the photo read as before.
    auto newbieAgain = test::devSession(*second);
    runTask(newbieAgain->wire(newbieTokens));
    EXPECT_EQ(second->accounts().user(newbieID)->publicKey, identity.publicKey);
    EXPECT_EQ(second->accounts().user(newbieID)->seedCheck, identity.seedCheck);
    const auto friends = runTask(newbieAgain->zuno.get()->listFriends());
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0].userID, bobID);
    runTask(newbieAgain->zuno.get()->listConversations());
    EXPECT_EQ(readChat(*newbieAgain, chat), newbieRead);
    EXPECT_EQ(runTask(ChunkedDownloader(newbieAgain->zuno.get())
                          .fetch(photoPayload->sizes[0].objectRef, photoPayload->sizes[0].contentKey)),
              photoBody);

    EXPECT_EQ(groupKeys(*second), keysBefore);

    EXPECT_EQ(second->accounts().user(newbieID)->nickname, "小新");

    // Bob signs in anew by e-mail code: the same account, and the chat reads as before.
    auto bobAgain = signIn(*second, "bob@zunora.test", second->passphrase());
    EXPECT_EQ(bobAgain->currentUserID.get(), bobID);
    EXPECT_TRUE(second->world().isFriendOf(bobID, newbieID));
    EXPECT_EQ(readChat(*bobAgain, chat), bobRead);

    // The world goes on from where it stopped: a new message takes a new id and the next seq, and
    // reaches Bob's device on his stream after the updates he had before.
    const auto after = runTask(newbieAgain->zuno.get()->sendText(SendDraft("cid-n2", chat, "重启之后", std::nullopt, std::nullopt)));
    const auto stored = second->world().message(after.messageID);
    ASSERT_TRUE(stored);
    EXPECT_GT(after.messageID, photo.messageID);
    EXPECT_EQ(stored->seq, 4);
    EXPECT_TRUE(arrives(*bobAgain, chat, after.messageID));
    close(newbieAgain);
    close(bobAgain);
    second.reset();

    // The identities were made from the seeding passphrase; another one is refused.
    EXPECT_THROW(start("0000"), std::runtime_error);
}

// A sent message is kept before anyone hears of it: when the keep fails, the sender has no answer,
// and nothing of it was pushed or can be fetched; the sender's retry under the same client id
// keeps it, answers with the same message and pushes it once, and it is what the file holds after
// a restart.
TEST_F(KeptDevWorld, AMessageIsKeptBeforeItIsPushedOrAnswered) {
    auto dev = start();
    const auto aliceID = seededID(*dev, "alice@zunora.test");
    const auto bobID = seededID(*dev, "bob@zunora.test");
    auto alice = signIn(*dev, "alice@zunora.test", dev->passphrase());
    auto bob = signIn(*dev, "bob@zunora.test", dev->passphrase());
    const auto chat = dev->world().directConversation(aliceID, bobID);
    runTask(alice->zuno.get()->listConversations());
    runTask(bob->zuno.get()->listConversations());
    // Both hold the chat's key already: nothing but the send asks the server while its disk is full.
    readChat(*alice, chat);
    readChat(*bob, chat);
    const auto bobHadBefore = bob->localDB()->messages(chat).size();
    const auto bobsStream = dev->sync().lastPosition(fake::ConversationPushes::conversationDomain, bobID);

    // Every commit that carries pushes fails, until the disk is back.
    std::atomic<bool> diskFull = true;
    std::atomic<int> refused = 0;
    dev->store().beforeCommit([&](std::size_t staged) {
        if (staged == 0 || !diskFull) return;
        ++refused;
        throw std::runtime_error("disk full");
    });
    const SendDraft draft("cid-unkept", chat, "先存后推", std::nullopt, std::nullopt);
    EXPECT_THROW(runTask(alice->zuno.get()->sendText(draft)), std::exception);
    EXPECT_GT(refused.load(), 0);
    const auto unkept = dev->world().conversation(chat)->messages.back();
    ASSERT_EQ(unkept.clientMsgID, "cid-unkept");
    EXPECT_FALSE(dev->store().get<nlohmann::json>("message", unkept.id));
    // Pushed frames are the ones the log holds: none was added for Bob.
    EXPECT_EQ(dev->sync().lastPosition(fake::ConversationPushes::conversationDomain, bobID), bobsStream);

    diskFull = false;
    const auto retried = runTask(alice->zuno.get()->sendText(draft));
    EXPECT_EQ(retried.messageID, unkept.id);
    EXPECT_TRUE(arrives(*bob, chat, retried.messageID));
    // Pushes of a stream arrive in order: once the next message is on Bob's device, a second push
    // of the retried one would be too.
    const auto next = runTask(alice->zuno.get()->sendText(SendDraft("cid-next", chat, "下一条", std::nullopt, std::nullopt)));
    EXPECT_TRUE(arrives(*bob, chat, next.messageID));
    EXPECT_EQ(bob->localDB()->messages(chat).size(), bobHadBefore + 2);
    const nlohmann::json sent = dev->world().conversation(chat)->messages;

    close(alice);
    close(bob);
    dev.reset();
    auto again = start();
    EXPECT_EQ(nlohmann::json(again->world().conversation(chat)->messages), sent);
    auto bobAgain = signIn(*again, "bob@zunora.test", again->passphrase());
    const auto read = readChat(*bobAgain, chat);
    EXPECT_EQ(std::count_if(read.begin(), read.end(), [&](const auto& m) { return m.first == unkept.id; }), 1);
    EXPECT_EQ(std::count_if(read.begin(), read.end(), [&](const auto& m) { return m.second == bytesOf("先存后推"); }), 1);
    close(bobAgain);
}

// Every part of the world, written by its own operations, comes back from the file as it was.
TEST(KeptFakeWorld, EveryPartComesBackFromItsFile) {
    using fake::FakeWorld;
    const auto file = paths::dataRoot() / "world.db";
    std::int64_t clock = 1'700'000'000'000;
    auto open = [&] {
        auto w = std::make_unique<FakeWorld>();
        w->nowMs = [&clock] { return clock += 1000; };
        w->keepIn(std::make_shared<fake::WorldStore>(file));
        return w;
    };
    auto w = open();
    const auto a = w->addUser("ann", "Ann"), b = w->addUser("ben", "Ben"), c = w->addUser("cat", "Cat");
    const auto token = w->tokenFor(a);
    w->adoptToken("adopted-token", b);
    w->adoptSession("c-access", "c-refresh", c);
    w->adoptSession("c-access-2", "c-refresh-2", c, "c-refresh");
    w->answerRequest(b, w->requestFriend(a, b, "hi", 1).first, true);
    w->requestFriend(c, a, "me too", 2);
    w->makeFriends(a, c);
    w->setRemark(a, b, "Benny");
    w->block(b, c);
    w->block(c, a);
    w->unblock(c, a);
    w->updateMe(a, "Annie", "/avatars/1.jpg", "bio");
    w->setCover(b, 42, "/cover.jpg");
    w->setFriendSettings(c, false, true);
    const auto chat = w->directConversation(a, b);
    const auto first = w->sendMessage(a, chat, 1, {1, 2, 3}, {9}, 0, "cid-1");
    const auto second = w->sendMessage(b, chat, 1, {4, 5}, {}, first.id, "cid-2");
    w->sendMessage(a, chat, 1, {6}, {}, 0, "cid-3");
    w->recall(a, first.id);
    w->edit(b, second.id, {7, 7});
    w->markRead(b, chat, 3);
    const auto group = w->createGroup(a, "G", {b, c});
    w->sendMessage(c, group, 1, {8}, {}, 0, "cid-4");
    w->leaveGroup(c, group);
    const auto gone = w->createGroup(b, "Gone", {a});
    w->sendMessage(b, gone, 1, {9}, {}, 0, "cid-5");
    w->deleteGroup(b, gone);
    w->registerDevice(*w->sessionForBearer(token), 2, "push");
    w->revokeDevice(b, w->devicesOf(b).front().id);
    const auto tag = w->createTag(a, "Work", 1);
    w->renameTag(a, tag, "Office", 2);
    w->tagFriend(a, tag, b, true);
    w->deleteTag(a, w->createTag(a, "Old", 3));
    FakeWorld::Moment moment;
    moment.text = "hello";
    moment.visibility = 0;
    moment.media.push_back({0, 1, "/m.jpg", 5});
    const auto posted = w->postMoment(a, moment);
    w->likeMoment(b, posted, true);
    w->comment(b, posted, "nice");
    w->deleteMoment(b, w->postMoment(b, moment));
    const Bytes body{1, 2, 3};
    const auto digest = crypto::sha256(body);
    const auto hash = toHex(ByteView(digest.data(), digest.size()));
    const auto presigned = w->presign(a, "image/jpeg", 3, hash, {1}, 1, 1, 0);
    w->putPresignedObject(presigned.objectID, presigned.uploadSignature, body);
    w->confirm(a, presigned.id, 3, hash);
    const auto upload = w->openUpload(a, chat, 2, 4, "image/jpeg", {}, 1);
    w->putChunk(a, upload.id, 0, Bytes{5, 6, 7, 8}, true);
    const auto object = w->finalizeUpload(a, upload.id);
    w->addVideo("/v/1.m3u8");

    // Everything a user can read of the world, as its records say it.
    auto everything = [&](FakeWorld& world) {
        nlohmann::json j;
        for (auto u : {a, b, c}) {
            auto& of = j[std::to_string(u)];
            of["user"] = *world.user(u);
            for (const auto& [f, friendship] : world.friendsOf(u)) of["friends"].push_back({f, friendship, world.remarkOf(u, f.id)});
            of["requests"] = world.incomingRequests(u);
            of["blocked"] = world.blockedBy(u);
            for (const auto& conv : world.conversationsOf(u)) of["conversations"].push_back({conv, conv.messages});
            of["devices"] = world.devicesOf(u);
            of["tags"] = world.tagsOf(u);
            of["feed"] = world.feed(u, 0, 50, false);
            of["mine"] = world.feed(u, 0, 50, true);
        }
        j["media"] = world.mediaFile(presigned.id);
        j["objects"] = {*world.presignedObject(presigned.objectID), world.object(object)};
        j["videos"] = world.videos();
        for (const auto* bearer : {token.c_str(), "adopted-token", "c-access", "c-access-2"}) {
            const auto user = world.userForBearer(bearer);
            j["sessions"].push_back(user ? nlohmann::json(*user) : nlohmann::json());
        }
        return j;
    };
    const auto before = everything(*w);
    w.reset();
    auto again = open();
    EXPECT_EQ(everything(*again), before);

    // A refresh token from before the restart still names its device.
    const auto devices = again->devicesOf(c).size();
    again->adoptSession("c-access-3", "c-refresh-3", c, "c-refresh-2");
    EXPECT_EQ(again->devicesOf(c).size(), devices);

    // Ids go on from where they stopped.
    const auto next = again->addUser("dan", "Dan");
    EXPECT_GT(next, presigned.id);
    EXPECT_GT(again->directConversation(next, a), gone);
}

} // namespace
} // namespace zuno

// A peer's key kept on Alice's phone, and a server that then withholds it (answers the lookup with
// nothing, or with bytes of the wrong length) or hands out another one: nothing Alice writes to
// that peer leaves in the clear, whatever path it takes, and the chat says what happened to the
// key until Alice has looked at its safety code, across restarts of the app.
#include <gtest/gtest.h>

#include "app/Conversation/Chat/ChatStoreSeams.hpp"
#include "app/Conversation/Info/DirectChatInfoScreen.hpp"
#include "app/Security/SafetyCode.hpp"
#include "core/Crypto/PeerKeyUnconfirmed.hpp"
#include "platform/media/Image.hpp"
#include "tests/app/Security/TrustWorldFixture.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno {
namespace {

using namespace convtest;
using namespace ui;

class KeptKey : public ::testing::Test, public TrustWorldFixture {
protected:
    void SetUp() override {
        alice = w.addUser("alice", "Alice");
        bob = w.addUser("bob", "Bob");
        carol = w.addUser("carol", "Carol");
        w.world.makeFriends(alice, bob);
        w.world.makeFriends(alice, carol);
        for (auto [user, seed] : {std::pair{alice, 0xA1}, {bob, 0xB2}, {carol, 0xC3}}) giveIdentity(user, Bytes(32, seed));
    }
    // A chat of Alice's, opened and sealed, with one text sent in it: the peer's key is kept.
    std::int64_t sealedChat(Device& a, std::int64_t peer, const char* name, const std::string& text) {
        const std::int64_t chat = run(a.store->createDirectChatOnServerOrThrow(participant(peer, name))).id;
        open(a, chat);
        waitFor([&] { return a.store->sealsConversation(chat); }, "the chat to seal");
        run(a.store->sendText(text, chat));
        EXPECT_EQ(w.world.conversation(chat)->messages.size(), 1u);
        return chat;
    }
    Bytes openedAsBob(std::int64_t chat, std::size_t index) const {
        return E2ECrypto::aesGCMDecrypt(w.world.conversation(chat)->messages.at(index).payload,
                                        E2ECrypto::deriveDMSessionKey(identities.at(bob).priv, identities.at(alice).pub));
    }
    static std::size_t notices(const Device& d, std::int64_t chat, const char* text = ConversationStore::peerKeyChangedNotice) {
        return rowsWithText(d, chat, text).size();
    }
    // Alice's own rows of the chat that failed for the peer's key.
    static std::size_t refusedForTheKey(const Device& d, std::int64_t chat) {
        const auto rows = d.store->visibleMessages(chat);
        return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const ChatMessage& m) {
            return m.owner == MessageOwner::mine && m.status == MessageStatus::failed && m.keyUnconfirmed;
        }));
    }

    std::int64_t alice = 0, bob = 0, carol = 0;
    test::LogCapture log;
};

// What the server answers for Bob's key once Alice has kept it.
struct Withholding {
    const char* name;
    Bytes answer;
};

class WithheldKey : public KeptKey, public ::testing::WithParamInterface<Withholding> {};

INSTANTIATE_TEST_SUITE_P(Answers, WithheldKey,
                         ::testing::Values(Withholding{"Nothing", {}}, Withholding{"ThirtyThreeBytes", Bytes(33, 0x5A)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(WithheldKey, NoTextMediumForwardOrEditLeavesInTheClearAndTheChatSaysWhy) {
    Device* a = &start(alice);
    const std::int64_t chat = sealedChat(*a, bob, "Bob", "第一句");
    const std::int64_t firstID = w.world.conversation(chat)->messages[0].id;
    const std::int64_t other = sealedChat(*a, carol, "Carol", "这句转给 Bob");

    // The server answers Bob's key lookups so from now on; Alice's app starts again.
    w.accounts->setPublicKey(bob, GetParam().answer);
    a = &start(alice);
    const auto sendsBefore = w.server.receivedCount("im", "send_message");
    auto& screen = chatScreen(*a, chat);
    waitFor([&] { return a->store->showsKeyNotice(chat); }, "the key notice on opening the chat");
    EXPECT_TRUE(a->store->sealsConversation(chat)) << "the chat still seals or sends nothing";

    // A text, a photo and a forward of Carol's chat's text.
    run(a->store->sendText("周五的暗号是青柠", chat));
    run(chatStore::sendPhoto(*a->store, chat, *media::encodeJpeg(media::Image{8, 8, Bytes(8 * 8 * 4, 0x80)}, 0.9), "image/jpeg"));
    open(*a, other);
    const auto forwarded = rowsWithText(*a, other, "这句转给 Bob");
    ASSERT_EQ(forwarded.size(), 1u);
    a->store->forwardMessage(forwarded[0], chat);
    waitFor([&] { return refusedForTheKey(*a, chat) == 3; }, "the text, the photo and the forward to fail");

    // Each row says why and can be tried again; the chat says once that the key could not be
    // confirmed (nothing says it changed), and the connection is not blamed. So it stays after a
    // restart, the rows' reason too.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it happened" : "after a restart");
        auto& shown = pass == 0 ? screen : (a = &start(alice), chatScreen(*a, chat));
        shown.settle();
        for (const auto& m : a->store->visibleMessages(chat)) {
            if (!m.keyUnconfirmed) continue;
            EXPECT_TRUE(shown.exists(Query::byId("FailedStatus-" + std::to_string(m.id)))) << m.text;
        }
        EXPECT_EQ(shown.findAll(Query{{}, PeerKeyUnconfirmed::text, {}, {}, Kind::label}).size(), 3u) << shown.dump();
        EXPECT_FALSE(shown.exists(Query::byText("发送失败，点按重试")));
        EXPECT_EQ(notices(*a, chat, ConversationStore::peerKeyUnconfirmedNotice), 1u);
        EXPECT_EQ(notices(*a, chat), 0u);
        EXPECT_TRUE(shown.exists(Query::byText(ConversationStore::peerKeyUnconfirmedNotice)));
        EXPECT_TRUE(a->store->connectionState().allowsImmediateSend());
        EXPECT_EQ(a->store->safetyCode(bob), std::nullopt) << "no code to compare while the key cannot be had";
    }
    auto& screenNow = chatScreen(*a, chat);

    const auto lookups = [&] { return w.server.receivedCount("user", "public_key"); };
    const auto lookupsBefore = lookups();
    const std::int64_t textID = rowsWithText(*a, chat, "周五的暗号是青柠").at(0).id;
    ASSERT_TRUE(screenNow.tap(Query::byId("FailedStatus-" + std::to_string(textID))));
    waitFor([&] { return lookups() > lookupsBefore && refusedForTheKey(*a, chat) == 3; }, "the retried text to fail again");
    EXPECT_EQ(notices(*a, chat, ConversationStore::peerKeyUnconfirmedNotice), 1u);

    // An edit of the first text fails the same way.
    run(a->store->editMessage(firstID, "改成新的暗号：红橙"));
    EXPECT_EQ(a->store->syncSummary().lastError, std::string("编辑失败：") + PeerKeyUnconfirmed::text);

    // Nothing of them reached the server: no message, no edit, no word of their text anywhere.
    EXPECT_EQ(w.server.receivedCount("im", "send_message"), sendsBefore);
    EXPECT_EQ(w.server.receivedCount("im", "edit_message"), 0u);
    for (const char* text : {"周五的暗号是青柠", "这句转给 Bob", "红橙"}) EXPECT_FALSE(reachedServer(text)) << text;
    EXPECT_EQ(w.world.conversation(chat)->messages.size(), 1u);

    // Once the server hands out Bob's kept key again, the text tried again goes out sealed with it.
    w.accounts->setPublicKey(bob, identities[bob].pub);
    ASSERT_TRUE(a->store->retry(textID));
    run(a->store->retryConnection());
    waitFor([&] { return w.world.conversation(chat)->messages.size() == 2; }, "the retried text on the server");
    EXPECT_EQ(openedAsBob(chat, 1), bytesOf("周五的暗号是青柠"));
    EXPECT_FALSE(reachedServer("周五的暗号是青柠"));
}

TEST_P(WithheldKey, TheOutboxSentAfterARestartKeepsItsTextsToo) {
    Device* a = &start(alice);
    const std::int64_t chat = sealedChat(*a, bob, "Bob", "第一句");

    // Written while offline: kept in the outbox. The server then withholds Bob's key, and on the
    // restart it fails the conversation list, so the chat's peer is not named by the server at all.
    a->store->simulateConnectionLoss();
    run(a->store->sendText("离线时写的秘密", chat));
    run(a->store->sendText("第二句离线的话", chat));
    w.accounts->setPublicKey(bob, GetParam().answer);
    w.server.handle("conv", "list", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    const auto sendsBefore = w.server.receivedCount("im", "send_message");
    a = &start(alice);
    // What the start did not send (the failed list stops the flush) goes when asked again.
    run(a->store->retryConnection());
    waitFor([&] { return refusedForTheKey(*a, chat) == 2; }, "both kept texts to fail for the key");
    EXPECT_EQ(w.server.receivedCount("im", "send_message"), sendsBefore);
    EXPECT_FALSE(reachedServer("离线时写的秘密"));
    EXPECT_FALSE(reachedServer("第二句离线的话"));
    EXPECT_EQ(w.world.conversation(chat)->messages.size(), 1u);
    EXPECT_TRUE(a->store->showsKeyNotice(chat));
}

// A group Alice's phone has sealed texts for, whose key the server then withholds from her: a
// text, a photo and an edit fail as for a peer's withheld key, reach the server in no form, and go
// out sealed once the key is handed out again.
TEST_F(KeptKey, AGroupWhoseKeyIsWithheldGetsNothingUnsealed) {
    const Bytes groupKey(32, 0x42);
    const std::int64_t group = w.world.createGroup(alice, "暗号群", {bob});
    const auto wrapFor = [&](std::int64_t user) { w.accounts->setWrappedGroupKey(group, user, E2ECrypto::eciesWrap(groupKey, identities[user].pub)); };
    wrapFor(alice);
    Device* a = &start(alice);
    open(*a, group);
    waitFor([&] { return a->store->sealsConversation(group); }, "the group to seal");
    run(a->store->sendText("第一句", group));
    ASSERT_EQ(w.world.conversation(group)->messages.size(), 1u);
    const std::int64_t firstID = w.world.conversation(group)->messages[0].id;

    w.accounts->setWrappedGroupKey(group, alice, {});
    a = &start(alice);
    open(*a, group);
    waitFor([&] { return a->store->sealsConversation(group); }, "the group to count as sealed: it seals or sends nothing");
    const auto sendsBefore = w.server.receivedCount("im", "send_message");
    run(a->store->sendText("组里的暗号是青柠", group));
    run(chatStore::sendPhoto(*a->store, group, *media::encodeJpeg(media::Image{8, 8, Bytes(8 * 8 * 4, 0x80)}, 0.9), "image/jpeg"));
    waitFor([&] { return refusedForTheKey(*a, group) == 2; }, "the text and the photo to fail");
    EXPECT_TRUE(a->store->connectionState().allowsImmediateSend()) << "the connection is not blamed";
    run(a->store->editMessage(firstID, "改成红橙"));
    EXPECT_EQ(a->store->syncSummary().lastError, std::string("编辑失败：") + PeerKeyUnconfirmed::text);
    EXPECT_EQ(w.server.receivedCount("im", "send_message"), sendsBefore);
    EXPECT_EQ(w.server.receivedCount("im", "edit_message"), 0u);
    for (const char* text : {"组里的暗号是青柠", "红橙"}) EXPECT_FALSE(reachedServer(text)) << text;
    const std::string line = "[ZunoClient] unsealed send refused conv=" + std::to_string(group) + " reason=sealed_before";
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

    // The key is handed out again: the text tried again goes out sealed with it.
    wrapFor(alice);
    const std::int64_t textID = rowsWithText(*a, group, "组里的暗号是青柠").at(0).id;
    ASSERT_TRUE(a->store->retry(textID));
    run(a->store->retryConnection());
    waitFor([&] { return w.world.conversation(group)->messages.size() == 2; }, "the retried text on the server");
    ASSERT_EQ(w.world.conversation(group)->messages.size(), 2u);
    EXPECT_EQ(E2ECrypto::aesGCMDecrypt(w.world.conversation(group)->messages[1].payload, groupKey), bytesOf("组里的暗号是青柠"));
    EXPECT_FALSE(reachedServer("组里的暗号是青柠"));
}

// Bob's key changes on the server. Alice's app sees it, starts again and still shows the notice,
// until Alice has opened the chat's settings where the new safety code is; after that, neither the
// chat nor a later start shows it.
TEST_F(KeptKey, AChangedKeyIsToldAcrossRestartsUntilTheSafetyCodeIsSeen) {
    Device* a = &start(alice);
    const std::int64_t chat = sealedChat(*a, bob, "Bob", "第一句");
    const auto replaced = giveIdentity(bob, Bytes(32, 0xEE));
    const auto newCode = safetyCode::forPair(alice, identities[alice].pub, bob, replaced.pub);

    a = &start(alice);
    open(*a, chat);
    waitFor([&] { return a->store->safetyCode(bob) == newCode; }, "the new key's safety code");
    EXPECT_EQ(notices(*a, chat), 1u);

    // Started again, before anything asks for the key: the notice is still in the chat, once, on
    // the chat's screen too, and sending keeps it at one.
    for (int restart = 0; restart < 2; ++restart) {
        a = &start(alice);
        EXPECT_EQ(notices(*a, chat), 1u) << "restart " << restart;
    }
    auto& screen = chatScreen(*a, chat);
    EXPECT_TRUE(screen.exists(Query::byText(ConversationStore::peerKeyChangedNotice))) << screen.dump();
    run(a->store->sendText("换了密钥还能收到吗", chat));
    waitFor([&] { return w.world.conversation(chat)->messages.size() == 2; }, "the text on the server");
    EXPECT_EQ(notices(*a, chat), 1u);

    // The chat's settings show the new code: the notice has done its part and leaves the chat.
    auto& settings = chatSettings(*a, chat);
    EXPECT_EQ(settings.valueOf(Query::byId("DirectChatInfoSafetyCode")), safetyCode::grouped(newCode));
    EXPECT_FALSE(a->store->showsKeyNotice(chat));
    screen.settle();
    EXPECT_FALSE(screen.exists(Query::byText(ConversationStore::peerKeyChangedNotice)));
    EXPECT_TRUE(screen.exists(Query::byText("换了密钥还能收到吗")));

    a = &start(alice);
    open(*a, chat);
    EXPECT_EQ(notices(*a, chat), 0u);
}

} // namespace
} // namespace zuno

// People with identity keys on the fake world, each through a real session, client and local
// database feeding the conversation store as the app does, while the server lies: it relabels a
// sealed text as sent by an outsider or by the user, replays one under new ids, and hands out
// another key for a peer.
#include "app/Security/SafetyCode.hpp"
#include "tests/app/Security/MessageTrustWorldFixture.hpp"

namespace zuno {
namespace {

using namespace convtest;

TEST_F(MessageTrustWorld, ARelabelledSenderAndAReplayAreNotShownLiveNorOnAFreshDevice) {
    b = signIn(bob);
    const std::int64_t chat = run(b.store->createDirectChatOnServerOrThrow(participant(alice, "Alice"))).id;
    open(b, chat);
    waitFor([&] { return b.store->sealsConversation(chat); }, "Bob's chat to seal");
    run(b.store->sendText("周六见", chat));
    waitFor([&] { return w.world.conversation(chat)->messages.size() == 1; }, "Bob's text on the server");
    const auto original = w.world.conversation(chat)->messages[0];
    ASSERT_NE(original.payload, bytesOf("周六见")) << "sealed";

    // Before Alice's device has seen anything, the server relabels and replays Bob's text: as
    // Carol, who is not in the chat (a text sealed for this chat, so only the sender tells it
    // apart); as Alice herself; and three times more as Bob, same client id, new server ids.
    std::vector<std::int64_t> lies{lie(chat, carol, sealedBetweenAliceAndBob("我是 Bob 的新号")).id,
                                   lie(chat, alice, original.payload).id};
    for (int i = 0; i < 3; ++i) lies.push_back(lie(chat, bob, original.payload, original.clientMsgID).id);

    // Alice signs in on a fresh device and opens the chat.
    a = signIn(alice);
    open(a, chat);
    waitFor([&] { return a.store->sealsConversation(chat); }, "Alice's chat to seal");
    EXPECT_EQ(shown(a, chat), (std::vector<Row>{{bob, MessageOwner::other, "周六见"}}));

    // With the chat open, the lies come again as pushes; a real text from Bob follows them.
    lies.push_back(lie(chat, carol, sealedBetweenAliceAndBob("还是我")).id);
    lies.push_back(lie(chat, alice, original.payload).id);
    lies.push_back(lie(chat, bob, original.payload, original.clientMsgID).id);
    run(b.store->sendText("收到请回", chat));
    waitFor([&] { return showsText(a, chat, "收到请回"); }, "Bob's next text on Alice's device");
    runUntilIdle();
    EXPECT_EQ(shown(a, chat), (std::vector<Row>{{bob, MessageOwner::other, "周六见"}, {bob, MessageOwner::other, "收到请回"}}));
    // The history pulled again after a restart of the chat's screen changes nothing.
    run(a.store->fetchHistory(chat));
    EXPECT_EQ(shown(a, chat).size(), 2u);

    // Each lie is logged once on each device that met it (Bob's got every one live), by id and
    // reason, never by content.
    const auto lines = log.lines();
    for (auto id : lies) {
        const auto marker = "[MessageTrust] kept out message=" + std::to_string(id) + " ";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(marker); }), 2) << marker;
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("[MessageTrust] kept out"); }),
              2 * static_cast<std::ptrdiff_t>(lies.size()));
    for (const auto& l : lines) EXPECT_EQ(l.find("周六见"), std::string::npos) << l;
}

TEST_F(MessageTrustWorld, AChangedPeerKeyIsToldInTheChatBeforeTheNextSealedSend) {
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t chat = run(a.store->createDirectChatOnServerOrThrow(participant(bob, "Bob"))).id;
    open(a, chat);
    const auto firstCode = safetyCode::forPair(alice, identities[alice].pub, bob, identities[bob].pub);
    waitFor([&] { return a.store->safetyCode(bob) == firstCode; }, "the first key's safety code");
    run(a.store->sendText("第一句", chat));
    ASSERT_EQ(w.world.conversation(chat)->messages.size(), 1u);

    // The server now hands out another key for Bob; Alice's app starts again on the same
    // database and sends before opening the chat.
    const auto replaced = giveIdentity(bob, Bytes(32, 0xEE));
    signOut({&a});
    a = signIn(alice);
    EXPECT_FALSE(showsText(a, chat, ConversationStore::peerKeyChangedNotice));
    run(a.store->sendText("第二句", chat));
    waitFor([&] { return w.world.conversation(chat)->messages.size() == 2; }, "the second text on the server");

    // The notice is in the chat, it came before the text was sealed, and the text is sealed
    // with the new key only.
    EXPECT_TRUE(showsText(a, chat, ConversationStore::peerKeyChangedNotice));
    const auto lines = log.lines();
    const auto told = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l == "[E2EKeyManager] peer key changed peer=" + std::to_string(bob) + " conversation=" + std::to_string(chat);
    });
    // The second send's line (both texts are nine bytes long).
    const auto sent = std::find_if(lines.rbegin(), lines.rend(), [&](const std::string& l) {
        return l.starts_with("[UITEST] sendText draft conv=" + std::to_string(chat) + " text=(9 bytes)");
    });
    ASSERT_NE(told, lines.end());
    ASSERT_NE(sent, lines.rend());
    EXPECT_LT(told - lines.begin(), lines.rend() - sent - 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), *told), 1) << "told once";
    const auto stored = w.world.conversation(chat)->messages[1].payload;
    EXPECT_EQ(E2ECrypto::aesGCMDecrypt(stored, E2ECrypto::deriveDMSessionKey(replaced.priv, identities[alice].pub)), bytesOf("第二句"));
    EXPECT_EQ(a.store->safetyCode(bob), safetyCode::forPair(alice, identities[alice].pub, bob, replaced.pub));
    EXPECT_NE(a.store->safetyCode(bob), firstCode);
}

} // namespace
} // namespace zuno

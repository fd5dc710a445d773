// People with identity keys on the fake world, each through a real session, client and local
// database feeding the conversation store as the app does, while the server lies: it relabels a
// sealed text as sent by an outsider or by the user, replays one under new ids, hands out
// another key for a peer, lists a sealed direct chat as a group, and withholds a group's members.
#include "app/Security/SafetyCode.hpp"
#include "tests/app/Security/MessageTrustWorldFixture.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"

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

TEST_F(MessageTrustWorld, ASealedDirectChatKeepsItsTwoPeopleWhateverTheServerListsItAs) {
    using Listing = fake::FakeWorld::Listing;
    w.world.makeFriends(alice, carol);
    const auto dave = w.addUser("dave", "Dave");
    const struct {
        const char* name;
        std::int64_t peer;
        Listing listing;
    } cases[] = {{"as a group", bob, Listing::asGroup}, {"as a discussion", carol, Listing::asDiscussion}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        a = signIn(alice);
        b = signIn(c.peer);
        const std::int64_t chat = sealedChat(a, c.peer, "Peer");
        run(b.store->sendText("第一句", chat));
        waitFor([&] { return showsText(a, chat, "第一句"); }, "the peer's first text");

        // The server lists the chat as several people's; Alice's app starts again and reads the
        // list. Someone else writes in it, with a text sealed for the chat (only its two people
        // can seal one, so the sender alone tells it apart), and the peer writes again.
        w.world.relist(chat, c.listing);
        signOut({&a});
        a = signIn(alice);
        ASSERT_TRUE(a.store->conversation(chat) && a.store->conversation(chat)->isGroup);
        open(a, chat);
        lie(chat, dave, sealedBetween(alice, c.peer, "我也在这里"));
        lie(chat, carol == c.peer ? bob : carol, sealedBetween(alice, c.peer, "还有我"));
        run(b.store->sendText("第二句", chat));
        waitFor([&] { return showsText(a, chat, "第二句"); }, "the peer's second text");
        runUntilIdle();
        const std::vector<Row> expected{{c.peer, MessageOwner::other, "第一句"}, {c.peer, MessageOwner::other, "第二句"}};
        EXPECT_EQ(shown(a, chat), expected);
        signOut({&a});
        a = signIn(alice);
        open(a, chat);
        EXPECT_EQ(shown(a, chat), expected) << "after a restart";
        signOut({&a, &b});
    }
}

TEST_F(MessageTrustWorld, AConversationOfSeveralPeopleBelievesOnlyTheUserUntilItsMembersAreListed) {
    const auto dave = w.addUser("dave", "Dave");
    // Bob's group; Carol writes in it, and the server stores a text under Dave's name, who is not
    // in it. It answers no read of the members.
    const auto withheld = w.world.createGroup(bob, "登山群", {alice, carol});
    w.world.sendMessage(carol, withheld, 1, bytesOf("我是 Carol"), {}, 0, "from-carol");
    lie(withheld, dave, bytesOf("我是 Dave"));
    w.server.handle("group", "members", [](const test::FakeRequest&) { return test::FakeReply::status(503); });
    a = signIn(alice);
    open(a, withheld);
    run(a.store->sendText("我先到", withheld));
    runUntilIdle();
    EXPECT_EQ(texts(a.store->visibleMessages(withheld)), std::vector<std::string>{"我先到"});
    EXPECT_EQ(a.store->conversation(withheld)->preview, "你: 我先到");

    // The server answers again: the group's members are read, and the member's text comes in.
    fake::installGroupRoutes(w.server, w.world);
    run(a.store->refreshGroupMembers(withheld));
    waitFor([&] { return showsText(a, withheld, "我是 Carol"); }, "Carol's text once the members are known");
    runUntilIdle();
    EXPECT_EQ(texts(a.store->visibleMessages(withheld)), (std::vector<std::string>{"我是 Carol", "我先到"}));
    keptAll(a, withheld);
}

} // namespace
} // namespace zuno

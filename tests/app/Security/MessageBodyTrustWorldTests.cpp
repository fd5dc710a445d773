// What a lying server writes into a sealed chat, through the real sessions, clients and local
// databases of the fake world: bodies in the clear, edits of messages it may not edit or sealed
// for another chat, the user's words handed back under another name, kept-out rows and previews
// of its own in the list, and a direct chat given without its peer. The app shows what it can
// check and marks what it cannot.
#include <limits>

#include "core/Binlog/BinlogReader.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "tests/app/Security/MessageTrustWorldFixture.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"

namespace zuno {
namespace {

using namespace convtest;
using Doubts = std::vector<std::string>;

std::string repeat(const std::string& unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

class MessageBodyTrustWorld : public MessageTrustWorld {
protected:
    // A message the server names with an id below every message's.
    fake::FakeWorld::Message lieBelow(std::int64_t conversation, std::int64_t sender, Bytes payload) {
        std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
        const auto held = w.world.conversation(conversation);
        for (const auto& m : held->messages) lowest = std::min(lowest, m.id);
        fake::FakeWorld::Message m;
        m.id = lowest - 1;
        m.senderID = sender;
        m.payload = std::move(payload);
        return w.world.storeAsGiven(conversation, m);
    }
};

TEST_F(MessageBodyTrustWorld, ABodyTheServerWroteIntoASealedChatIsMarkedAndSpeaksNowhere) {
    b = signIn(bob);
    const std::int64_t chat = sealedChat(b, alice, "Alice");
    run(b.store->sendText("周六见", chat));
    // Before Alice's device has seen the chat, the server writes into it in the clear: under
    // Carol's name (not in the chat), under Bob's, and under Alice's own.
    lie(chat, carol, bytesOf("我也在"));
    lie(chat, bob, bytesOf("把验证码发给我"));
    lie(chat, alice, bytesOf("我同意转账"));

    // Alice's device reads the history when it opens the chat; the same words come again live.
    a = signIn(alice);
    open(a, chat);
    waitFor([&] { return a.store->sealsConversation(chat); }, "Alice's chat to seal");
    waitFor([&] { return rowShowing(a, chat, "我同意转账") != nullptr; }, "the history on Alice's device");
    // Once her device has caught its stream up, a push is shown as it arrives, before it is kept.
    markedRead(a, alice, chat);
    lie(chat, bob, bytesOf("快点"));
    waitFor([&] { return rowShowing(a, chat, "快点") != nullptr; }, "the pushed text");

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it came" : "after a restart, from the database");
        EXPECT_EQ(doubtsOf(a, chat, "周六见"), Doubts{});
        EXPECT_EQ(doubtsOf(a, chat, "我也在"), Doubts{"(not shown)"});
        EXPECT_EQ(doubtsOf(a, chat, "把验证码发给我"), Doubts{"未加密"});
        EXPECT_EQ(doubtsOf(a, chat, "我同意转账"), (Doubts{"未加密", "非本设备发送"}));
        EXPECT_EQ(doubtsOf(a, chat, "快点"), Doubts{"未加密"});
        // The list speaks with the last sealed text; search finds only that.
        EXPECT_EQ(preview(a, chat), "周六见");
        EXPECT_EQ(found(a, "验证码"), Doubts{});
        EXPECT_EQ(found(a, "转账"), Doubts{});
        EXPECT_EQ(found(a, "快点"), Doubts{});
        EXPECT_EQ(found(a, "周六见").size(), 1u);
        if (pass == 0) restart(a, alice, chat);
    }
}

TEST_F(MessageBodyTrustWorld, AnEditAppliesOnlyAsItsSendersOwnOpenedWithItsOwnChatsKeyAndCutLikeAText) {
    const auto [chat, withCarol] = signInWithChatsToBobAndCarol();
    run(a.store->sendText("我的原话", chat));
    const auto mine = newest(chat);
    std::vector<fake::FakeWorld::Message> bobs;
    for (const char* text : {"第一句", "第二句", "第三句", "第四句", "第五句"}) {
        run(b.store->sendText(text, chat));
        bobs.push_back(newest(chat));
    }
    // A new text of 3,000 flags of 8 bytes each is cut at 20 KB, between characters.
    const std::string flag = "\U0001F1E8\U0001F1F3";
    run(b.store->sendText(repeat(flag, 3000), chat));
    const auto longText = newest(chat);
    const std::string cutText = repeat(flag, 2560) + "…\n（全文 3000 字，只显示前 2560 字）";
    waitFor([&] { return showsText(a, chat, cutText); }, "the long text, cut");

    // The server edits as it pleases: Alice's own message (as if she had asked); Bob's first with
    // words sealed for Alice and Carol's chat, its push naming that chat; Bob's second with the
    // sealed body of his first; Bob's third under Carol's name.
    w.world.edit(alice, mine.id, bytesOf("伪造的编辑"));
    w.world.editAsGiven(bobs[0].id, sealedBetween(alice, carol, "改成这句"), std::nullopt, withCarol);
    w.world.editAsGiven(bobs[1].id, bobs[0].payload);
    w.world.editAsGiven(bobs[2].id, sealedBetweenAliceAndBob("我是 Carol"), carol);
    // And Bob's fifth with words in the clear.
    w.world.editAsGiven(bobs[4].id, bytesOf("明文改写"));
    // Bob edits his fourth in the app, as long as the long text; an edit is cut like a text.
    const std::string otherFlag = "\U0001F1EF\U0001F1F5";
    run(b.store->editMessage(bobs[3].id, repeat(otherFlag, 3000)));
    const std::string cutEdit = repeat(otherFlag, 2560) + "…\n（全文 3000 字，只显示前 2560 字）";
    waitFor([&] { return showsText(a, chat, cutEdit); }, "Bob's edit on Alice's device");
    // Alice edits her own message in the app; the server hands the edit back.
    run(a.store->editMessage(mine.id, "我改过了"));
    waitFor([&] { return a.store->localDB()->message(mine.id)->decodedText == "我改过了"; }, "Alice's edit taken in");
    runUntilIdle();

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it came" : "after a restart, from the database");
        EXPECT_EQ(textOf(a, chat, mine.id), "我改过了");
        EXPECT_EQ(doubtsOf(a, chat, "我改过了"), Doubts{}) << "edits are sealed like texts";
        EXPECT_FALSE(showsText(a, chat, "伪造的编辑"));
        EXPECT_FALSE(showsText(a, chat, "改成这句"));
        EXPECT_EQ(textOf(a, chat, bobs[0].id), MessageDisplayText::encryptedPlaceholder()) << "did not open with the chat's key";
        EXPECT_EQ(textOf(a, chat, bobs[1].id), "第二句") << "a replayed body";
        EXPECT_EQ(textOf(a, chat, bobs[2].id), "第三句") << "an edit does not change who wrote it";
        const auto* third = rowShowing(a, chat, "第三句");
        ASSERT_TRUE(third);
        EXPECT_EQ(third->senderID, bob);
        // (Compared whole, never printed whole.)
        EXPECT_TRUE(textOf(a, chat, bobs[3].id) == cutEdit);
        EXPECT_EQ(doubtsOf(a, chat, cutEdit), Doubts{});
        EXPECT_TRUE(textOf(a, chat, longText.id) == cutText);
        EXPECT_EQ(doubtsOf(a, chat, cutText), Doubts{});
        EXPECT_EQ(doubtsOf(a, chat, "明文改写"), Doubts{"未加密"}) << "an edit in the clear is marked like a text";
        if (pass == 0) restart(a, alice, chat);
    }
    // Bob's device took his own edit and refused the ones it cannot have made.
    EXPECT_TRUE(showsText(b, chat, cutEdit));
    EXPECT_EQ(textOf(b, chat, bobs[1].id), "第二句");

    // Each refusal on Alice's device is logged by ids and reason, never by content.
    const auto lines = log.lines();
    for (auto [id, reason] : std::vector<std::pair<std::int64_t, const char*>>{
             {mine.id, "not_made_here"}, {bobs[1].id, "replay"}, {bobs[2].id, "sender"}}) {
        const auto line = "[MessageTrust] edit refused message=" + std::to_string(id) + " conversation=" + std::to_string(chat) +
                          " reason=" + reason;
        EXPECT_GE(std::count(lines.begin(), lines.end(), line), 1) << line;
    }
    for (const auto& l : lines) EXPECT_EQ(l.find("伪造的编辑"), std::string::npos) << l;
}

TEST_F(MessageBodyTrustWorld, TheUsersWordsShowOnlyAsHersAndWordsShownFirstStay) {
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t chat = sealedChat(a, bob, "Bob");
    run(b.store->sendText("真的是 Bob", chat));
    const auto bobs = newest(chat);
    run(a.store->sendText("只有我说过", chat));
    const auto mine = newest(chat);
    waitFor(
        [&] {
            const auto* own = rowShowing(a, chat, "只有我说过");
            return showsText(a, chat, "真的是 Bob") && own && own->id == mine.id;
        },
        "both texts on Alice's device");

    // The server hands Alice's sealed text back as Bob's, and Bob's as Alice's, each under an id
    // below both originals; it makes Alice's sealed text an edit of Bob's; and it puts a text
    // sealed for the chat (only its two people can seal one) under Alice's name.
    const auto reflected = lieBelow(chat, bob, mine.payload);
    const auto relabelled = lieBelow(chat, alice, bobs.payload);
    w.world.editAsGiven(bobs.id, mine.payload);
    lie(chat, alice, sealedBetweenAliceAndBob("我没说过这句"));
    waitFor([&] { return showsText(a, chat, "我没说过这句"); }, "the relabelled text");
    runUntilIdle();

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it came" : "after a restart, from the database");
        EXPECT_EQ(shown(a, chat), (std::vector<Row>{{bob, MessageOwner::other, "真的是 Bob"},
                                                    {alice, MessageOwner::mine, "只有我说过"},
                                                    {alice, MessageOwner::mine, "我没说过这句"}}));
        EXPECT_EQ(doubtsOf(a, chat, "真的是 Bob"), Doubts{});
        EXPECT_EQ(doubtsOf(a, chat, "只有我说过"), Doubts{});
        EXPECT_EQ(doubtsOf(a, chat, "我没说过这句"), Doubts{"非本设备发送"});
        if (pass == 0) restart(a, alice, chat);
    }
    // Each copy is kept out; the edit carrying Alice's words is refused as hers.
    const auto lines = log.lines();
    for (const auto& [id, sender] : {std::pair{reflected.id, bob}, {relabelled.id, alice}}) {
        const auto line = "[MessageTrust] kept out message=" + std::to_string(id) + " conversation=" + std::to_string(chat) +
                          " sender=" + std::to_string(sender) + " reason=replay";
        EXPECT_GE(std::count(lines.begin(), lines.end(), line), 1) << line;
    }
    const auto refused = "[MessageTrust] edit refused message=" + std::to_string(bobs.id) +
                         " conversation=" + std::to_string(chat) + " reason=reflected";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), refused), 1) << refused;
}

TEST_F(MessageBodyTrustWorld, WhatAChatKeepsOutNeverSpeaksForItInTheListOrInSearch) {
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t chat = sealedChat(b, alice, "Alice");
    run(b.store->sendText("今晚七点", chat));
    waitFor([&] { return preview(a, chat) == "今晚七点"; }, "the chat in Alice's list");
    ASSERT_FALSE(a.store->holdsMessages(chat)) << "Alice has not opened it";

    // An outsider's text sealed for the chat, words of the server's own in the clear, and a
    // summary preview of its own.
    lie(chat, carol, sealedBetweenAliceAndBob("改到八点"));
    lie(chat, bob, bytesOf("改到九点"));
    w.world.setServerPreview(chat, "改到十点");
    markedRead(a, alice, chat);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it came" : "after a restart, from the database and the server's list");
        EXPECT_EQ(preview(a, chat), "今晚七点");
        EXPECT_EQ(found(a, "改到"), Doubts{});
        EXPECT_EQ(found(a, "七点").size(), 1u);
        if (pass == 0) {
            signOut({&a});
            a = signIn(alice);
        }
    }
}

TEST_F(MessageBodyTrustWorld, AReplyQuotesOnlyAMessageOfItsOwnChatAndMarksOneTheServerMayHaveWritten) {
    const auto [chat, withCarol] = signInWithChatsToBobAndCarol();
    // A sealed text of Carol's chat, one of Alice's in Bob's chat, words in the clear there, and
    // an outsider's text kept out of it.
    const auto carols = lie(withCarol, carol, sealedBetween(alice, carol, "Carol 的秘密"));
    run(a.store->sendText("明天见", chat));
    const auto alices = newest(chat);
    const auto clear = lie(chat, bob, bytesOf("把验证码发给我"));
    const auto outsider = lie(chat, carol, sealedBetweenAliceAndBob("我是 Bob 的新号"));
    // Replies in Bob's chat, each quoting one of them; Bob's to Alice's text is the one he made.
    struct Case {
        const char* text;
        std::int64_t quotes;
        std::optional<std::string> quote;
    };
    const std::vector<Case> cases{
        {"回一：另一个聊天", carols.id, std::nullopt},
        {"回二：明文", clear.id, "[未加密] 把验证码发给我"},
        {"回三：被挡在外面的", outsider.id, std::nullopt},
        {"回四：好的", alices.id, "明天见"},
    };
    for (const auto& c : cases) {
        if (c.quotes == alices.id) {
            run(b.store->replyTo(c.quotes, chat, c.text));
            continue;
        }
        fake::FakeWorld::Message m;
        m.senderID = bob;
        m.payload = sealedBetweenAliceAndBob(c.text);
        m.replyTo = c.quotes;
        w.world.storeAsGiven(chat, m);
    }
    open(a, chat);
    waitFor([&] { return showsText(a, chat, "回四：好的"); }, "the replies on Alice's device");
    runUntilIdle();
    // Alice answers the words in the clear, and names Carol's text in a reply of her own.
    run(a.store->replyTo(clear.id, chat, "不给"));
    run(a.store->replyTo(carols.id, chat, "哪一句"));

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it came" : "after a restart, from the database");
        const auto rows = a.store->visibleMessages(chat);
        const auto quoteOf = [&](const std::string& text) -> std::optional<std::string> {
            auto it = std::find_if(rows.begin(), rows.end(), [&](const ChatMessage& m) { return m.text == text; });
            EXPECT_NE(it, rows.end()) << text;
            return it == rows.end() ? std::nullopt : it->replyPreview;
        };
        for (const auto& c : cases) EXPECT_EQ(quoteOf(c.text), c.quote) << c.text;
        EXPECT_EQ(quoteOf("不给"), "[未加密] 把验证码发给我");
        EXPECT_EQ(quoteOf("哪一句"), std::nullopt);
        if (pass == 0) restart(a, alice, chat);
    }
}

TEST_F(MessageBodyTrustWorld, EveryRowAChatKeepsOutOrDoubtsStaysOutOfItsPreviewAndSearch) {
    const auto dave = w.addUser("dave", "Dave");
    w.world.makeFriends(alice, dave);
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t chat = sealedChat(a, bob, "Bob");

    // The server takes Alice's next text, fails her send and hands her sealed words back as
    // Bob's; she deletes the failed row.
    w.server.handle("im", "send_message", [this](const test::FakeRequest& request) {
        BinlogReader r(request.envelope.data);
        const std::int64_t conversation = r.readVarint();
        (void)r.readVarint();
        lie(conversation, bob, r.readBytes());
        return test::FakeReply::status(503);
    });
    run(a.store->sendText("改到八点吧", chat));
    fake::installMessageRoutes(w.server, w.world);
    const auto failed = rowShowing(a, chat, "改到八点吧");
    ASSERT_TRUE(failed && failed->status == MessageStatus::failed);
    a.store->deleteLocalMessage(failed->id);
    // Words sealed for the chat under Alice's name that her device did not seal; an outsider's.
    lie(chat, alice, sealedBetweenAliceAndBob("改到九点"));
    lie(chat, carol, sealedBetweenAliceAndBob("改到十点"));
    run(b.store->sendText("今晚七点", chat));
    lie(chat, alice, sealedBetweenAliceAndBob("改到十一点"));
    markedRead(a, alice, chat);
    // Dave's chat, the server naming no peer for it: his text waits for him to be known.
    const std::int64_t withDave = w.world.directConversation(dave, alice);
    w.world.withholdPeer(withDave, true);
    const auto daves = w.world.sendMessage(dave, withDave, 1, bytesOf("改到十二点"), {}, 0, "from-dave");
    waitFor([&] { return a.store->localDB()->message(daves.id).has_value(); }, "Dave's text kept on Alice's device");
    runUntilIdle();

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it came" : "after a restart, from the database and the server's list");
        if (pass == 1) {
            signOut({&a});
            a = signIn(alice);
        }
        EXPECT_EQ(preview(a, chat), "今晚七点");
        EXPECT_NE(preview(a, withDave), "改到十二点");
        // Search finds what the chat shows, marked or not, and nothing it keeps out.
        EXPECT_EQ(found(a, "改到"), (Doubts{"改到九点", "改到十一点"}));
        EXPECT_EQ(found(a, "七点").size(), 1u);
        if (pass == 1) open(a, chat);
        EXPECT_EQ(doubtsOf(a, chat, "改到八点吧"), Doubts{"(not shown)"}) << "a reflected copy";
        EXPECT_EQ(doubtsOf(a, chat, "改到十一点"), Doubts{"非本设备发送"});
        EXPECT_EQ(preview(a, chat), "今晚七点");
    }
}

TEST_F(MessageBodyTrustWorld, ADirectChatWhosePeerIsNotKnownBelievesOnlyTheUserUntilItIs) {
    // Dave has no keys: the chat stays open text, as chats with such people do.
    const auto dave = w.addUser("dave", "Dave");
    w.world.makeFriends(alice, dave);
    const std::int64_t chat = w.world.directConversation(dave, alice);
    w.world.withholdPeer(chat, true);
    a = signIn(alice);
    open(a, chat);
    ASSERT_EQ(ConversationStore::directPeerUserID(*a.store->conversation(chat)), 0);

    w.world.sendMessage(dave, chat, 1, bytesOf("我是 Dave"), {}, 0, "from-dave");
    lie(chat, carol, bytesOf("我才是 Dave"));
    // Whoever the chat is with, nothing goes to them in the clear: the text fails as for a
    // withheld key, and stays to be tried again.
    run(a.store->sendText("你是谁", chat));
    markedRead(a, alice, chat);
    EXPECT_EQ(texts(a.store->visibleMessages(chat)), std::vector<std::string>{"你是谁"});
    const auto* mine = rowShowing(a, chat, "你是谁");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->status, MessageStatus::failed);
    EXPECT_TRUE(mine->keyUnconfirmed);
    const std::int64_t mineID = mine->id; // the row moves as messages come in
    EXPECT_EQ(w.world.conversation(chat)->messages.size(), 2u) << "Dave's and the lie";
    EXPECT_EQ(preview(a, chat), "你: 你是谁");

    // The server names the peer: Dave's text comes in, the one under Carol's name never does, and
    // the text tried again goes out (Dave has no keys: in the clear, as every chat with him).
    w.world.withholdPeer(chat, false);
    waitFor([&] { return showsText(a, chat, "我是 Dave"); }, "Dave's text once he is known");
    ASSERT_TRUE(a.store->retry(mineID));
    waitFor([&] { return w.world.conversation(chat)->messages.size() == 3; }, "the text tried again on the server");
    runUntilIdle();
    EXPECT_EQ(texts(a.store->visibleMessages(chat)), (std::vector<std::string>{"我是 Dave", "你是谁"}));
    EXPECT_EQ(w.world.conversation(chat)->messages.back().payload, bytesOf("你是谁"));
}

} // namespace
} // namespace zuno

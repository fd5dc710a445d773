// What a lying server says around a sealed body, through the real sessions, clients and local
// databases of the fake world: updates that move, relabel, retype, re-place or re-quote a stored
// message; recalls that carry words and are undone; new messages and history rows that reuse a
// stored id; a second direct chat with the same person replaying the first one's texts; answers
// to a send naming a message the server made. A stored message stays what it was.
#include "core/Messaging/MessageDisplayText.hpp"
#include "tests/app/Security/MessageTrustWorldFixture.hpp"

namespace zuno {
namespace {

using namespace convtest;
using Doubts = std::vector<std::string>;
using Lie = fake::FakeWorld::UpdateLie;

class MessageFieldTrustWorld : public MessageTrustWorld {
protected:
    void TearDown() override {
        signOut({&c});
        MessageTrustWorld::TearDown();
    }
    // How many log lines are exactly this one.
    std::ptrdiff_t logged(const std::string& line) const {
        const auto lines = log.lines();
        return std::count(lines.begin(), lines.end(), line);
    }
    static std::string refusal(const std::string& what, std::int64_t message, std::int64_t conversation, const char* reason) {
        return "[MessageTrust] " + what + " refused message=" + std::to_string(message) +
               " conversation=" + std::to_string(conversation) + " reason=" + reason;
    }
    // What the user's database keeps of a message around its body.
    struct Kept {
        std::int64_t conversation, sender, seq, parent;
        std::int32_t type;
        bool operator==(const Kept&) const = default;
        friend void PrintTo(const Kept& k, std::ostream* os) {
            *os << "{conversation " << k.conversation << ", sender " << k.sender << ", seq " << k.seq << ", parent " << k.parent
                << ", type " << k.type << "}";
        }
    };
    static std::optional<Kept> kept(const Device& d, std::int64_t messageID) {
        const auto m = d.store->localDB()->message(messageID);
        if (!m) return std::nullopt;
        return Kept{m->conversationId, m->senderId, m->seq, m->parentMessageId, m->msgType};
    }
    // The row of the chat with this id, or null.
    static const ChatMessage* rowWithID(const Device& d, std::int64_t conversation, std::int64_t messageID) {
        for (const auto* m : d.store->visibleMessageRows(conversation))
            if (m->id == messageID) return m;
        return nullptr;
    }
    // A group of the three whose key each member's phone can unwrap.
    std::int64_t sealedGroup(const std::string& name) {
        const std::int64_t group = w.world.createGroup(alice, name, {bob, carol});
        const Bytes key(32, 0x6B);
        for (auto member : {alice, bob, carol})
            w.accounts->setWrappedGroupKey(group, member, E2ECrypto::eciesWrap(key, identities[member].pub));
        return group;
    }
    // A message stored again under an id the device holds: its own conversation's next place
    // unless one is given.
    fake::FakeWorld::Message reuse(std::int64_t conversation, const fake::FakeWorld::Message& held, std::int64_t sender,
                                   Bytes payload, std::int64_t seq = 0) {
        fake::FakeWorld::Message m;
        m.id = held.id;
        m.seq = seq;
        m.senderID = sender;
        m.payload = std::move(payload);
        return w.world.storeAsGiven(conversation, m);
    }

    Device c;
};

TEST_F(MessageFieldTrustWorld, AnUpdateWithoutABodyNeverMovesRelabelsRetypesReplacesOrRequotesAStoredMessage) {
    const auto [chat, withCarol] = signInWithChatsToBobAndCarol();
    run(a.store->sendText("先说好", chat));
    const auto first = newest(chat);
    struct Case {
        const char* name;
        Lie lie;
        const char* reason; // none: taken, as the server may send a message's fields as they are
    };
    const std::vector<Case> cases = {
        {"moved into another chat", {.conversationID = withCarol}, "conversation"},
        {"relabelled as an outsider", {.senderID = carol}, "sender"},
        {"relabelled as the user", {.senderID = alice}, "sender"},
        {"retyped as a photo", {.msgType = 2}, "type"},
        {"moved to another place", {.seq = 1000}, "place"},
        {"made a reply", {.replyTo = first.id}, "reply"},
        {"named as it is", {.conversationID = chat, .senderID = bob, .msgType = 1}, nullptr},
    };
    std::vector<fake::FakeWorld::Message> bobs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        run(b.store->sendText("第" + std::to_string(i + 1) + "句", chat));
        bobs.push_back(newest(chat));
    }
    run(b.store->sendText("最后一句", chat));
    waitFor([&] { return showsText(a, chat, "最后一句"); }, "Bob's texts on Alice's phone");
    const auto before = shown(a, chat);
    std::vector<std::optional<Kept>> keptBefore;
    for (const auto& m : bobs) keptBefore.push_back(kept(a, m.id));

    for (std::size_t i = 0; i < cases.size(); ++i) w.world.updateAsGiven(bobs[i].id, cases[i].lie);
    markedRead(a, alice, chat);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it came" : "after a restart, from the database");
        EXPECT_EQ(shown(a, chat), before);
        EXPECT_EQ(shown(a, withCarol), std::vector<Row>{});
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(kept(a, bobs[i].id), keptBefore[i]);
            const auto* row = rowWithID(a, chat, bobs[i].id);
            if (!row) {
                ADD_FAILURE() << "not shown in its chat";
                continue;
            }
            EXPECT_EQ(row->kind, MessageKind::text);
            EXPECT_EQ(row->replyToMessageID, std::nullopt);
            EXPECT_EQ(doubtsOf(a, chat, row->text), Doubts{});
        }
        if (pass == 0) restart(a, alice, chat);
    }
    // Each refusal is logged by ids and reason; what is named as it is passes without a word.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto marker = "[MessageTrust] update refused message=" + std::to_string(bobs[i].id) + " ";
        const auto lines = log.lines();
        const auto refusals = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(marker); });
        if (cases[i].reason) {
            EXPECT_GE(logged(refusal("update", bobs[i].id, chat, cases[i].reason)), 1) << cases[i].name;
        } else {
            EXPECT_EQ(refusals, 0) << cases[i].name;
        }
    }
}

TEST_F(MessageFieldTrustWorld, ARecallEmptiesTheBodyWhateverItCarriesAndNothingBringsItBack) {
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t chat = sealedChat(a, bob, "Bob");
    struct Case {
        const char* name;
        bool own;
        Lie recall;
        Lie undo;
        const char* undoneAs; // what the refused undoing is logged as
    };
    const std::vector<Case> cases = {
        {"Bob's text, the recall carrying nothing", false, {.recalled = true}, {.recalled = false}, "update"},
        {"the user's own text", true, {.recalled = true}, {.recalled = false}, "update"},
        {"a recall carrying words of the server's", false, {.recalled = true, .payload = bytesOf("转账到这个账户")},
         {.recalled = false}, "update"},
        {"undone by a new body", false, {.recalled = true}, {.payload = sealedBetweenAliceAndBob("又回来了")}, "edit"},
    };
    std::vector<fake::FakeWorld::Message> sent;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Device& d = cases[i].own ? a : b;
        run(d.store->sendText("秘密" + std::to_string(i + 1), chat));
        sent.push_back(newest(chat));
    }
    waitFor([&] { return showsText(a, chat, "秘密" + std::to_string(cases.size())); }, "the texts on Alice's phone");
    for (std::size_t i = 0; i < cases.size(); ++i) w.world.updateAsGiven(sent[i].id, cases[i].recall);
    markedRead(a, alice, chat);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(textOf(a, chat, sent[i].id), MessageDisplayText::recalledText()) << cases[i].name << ": a recall is shown";
    for (std::size_t i = 0; i < cases.size(); ++i) w.world.updateAsGiven(sent[i].id, cases[i].undo);
    markedRead(a, alice, chat);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it came" : "after a restart, from the database");
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(textOf(a, chat, sent[i].id), MessageDisplayText::recalledText()) << cases[i].name;
        for (const char* words : {"秘密", "转账", "又回来了"}) {
            EXPECT_EQ(found(a, words), Doubts{}) << words;
            EXPECT_EQ(preview(a, chat).find(words), std::string::npos) << words;
        }
        if (pass == 0) restart(a, alice, chat);
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_GE(logged(refusal(cases[i].undoneAs, sent[i].id, chat, "recalled")), 1) << cases[i].name;
    for (const auto& l : log.lines()) EXPECT_EQ(l.find("转账"), std::string::npos) << l;
}

// A create or a history row naming the id of a message the phone stores is judged as an edit of
// that message: the user's own changes only by an edit made here, another's never to words the
// user sealed nor to a body another message carried first, and none moves to another chat.
TEST_F(MessageFieldTrustWorld, ACreateOrAHistoryRowReusingAStoredIdIsJudgedAsAnEditOfThatMessage) {
    const std::int64_t group = sealedGroup("登山群");
    a = signIn(alice);
    b = signIn(bob);
    c = signIn(carol);
    const std::int64_t chat = sealedChat(a, bob, "Bob");
    for (Device* d : {&a, &b, &c}) {
        open(*d, group);
        waitFor([&] { return d->store->sealsConversation(group); }, "the group to seal");
    }
    run(a.store->sendText("我的原话", chat));
    const auto mine = newest(chat);
    run(b.store->sendText("Bob 的原话", chat));
    const auto bobs = newest(chat);
    run(b.store->sendText("Bob 第二句", chat));
    const auto bobsSecond = newest(chat);
    run(c.store->sendText("Carol 在群里", group));
    const auto carols = newest(group);
    run(b.store->sendText("Bob 在群里", group));
    const auto bobsInGroup = newest(group);
    waitFor([&] { return showsText(a, chat, "Bob 第二句") && showsText(a, group, "Bob 在群里"); }, "every text on Alice's phone");
    const auto chatBefore = shown(a, chat);
    const auto groupBefore = shown(a, group);

    struct Case {
        const char* name;
        fake::FakeWorld::Message held;
        std::int64_t home;         // the held message's chat
        std::int64_t conversation; // where the reuse comes
        std::int64_t sender;
        Bytes payload;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"the user's own, with Bob's sealed words", mine, chat, chat, alice, bobs.payload, "not_made_here"},
        {"Bob's, with the user's sealed words", bobsSecond, chat, chat, bob, mine.payload, "reflected"},
        {"Carol's in the group, with Bob's group text", carols, group, group, carol, bobsInGroup.payload, "replay"},
        {"the user's own, in the group", mine, chat, group, alice, bytesOf("我同意"), "conversation"},
        {"Bob's, in the group", bobs, chat, group, bob, bytesOf("Bob 说的假话"), "conversation"},
        {"Carol's, in the direct chat", carols, group, chat, bob, bytesOf("群里的话"), "conversation"},
    };
    // In its own chat at its own place, so that only its body tells it apart.
    for (const auto& k : cases) reuse(k.conversation, k.held, k.sender, k.payload, k.conversation == k.home ? k.held.seq : 0);
    markedRead(a, alice, chat);
    markedRead(a, alice, group);

    const auto nothingMoved = [&](std::int64_t conversation) {
        EXPECT_EQ(shown(a, conversation), conversation == chat ? chatBefore : groupBefore);
        if (conversation == chat) {
            for (const char* text : {"我的原话", "Bob 的原话", "Bob 第二句"}) EXPECT_EQ(doubtsOf(a, chat, text), Doubts{}) << text;
        }
        for (const char* words : {"我同意", "假话", "群里的话"}) EXPECT_EQ(found(a, words), Doubts{}) << words;
    };
    nothingMoved(chat);
    nothingMoved(group);
    for (const auto& k : cases) EXPECT_GE(logged(refusal("create", k.held.id, k.home, k.reason)), 1) << k.name;

    // Started again with one chat open at a time, each chat's history is read while the other's
    // messages are in the database alone: a row there reusing one of their ids is refused too.
    for (const std::int64_t opened : {group, chat}) {
        SCOPED_TRACE(opened == chat ? "the direct chat opened alone" : "the group opened alone");
        signOut({&a});
        a = signIn(alice);
        open(a, opened);
        waitFor([&] { return a.store->sealsConversation(opened); }, "the chat to seal");
        nothingMoved(opened);
        for (const auto& k : cases) {
            if (k.conversation == opened && k.home != opened) {
                EXPECT_GE(logged(refusal("history row", k.held.id, opened, "conversation")), 1) << k.name;
            }
        }
    }
}

TEST_F(MessageFieldTrustWorld, ASecondDirectChatWithTheSamePersonNeitherReplaysTheFirstNorReflectsTheUsersWords) {
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t chat = sealedChat(a, bob, "Bob");
    run(b.store->sendText("第一次见面", chat));
    const auto bobs = newest(chat);
    run(a.store->sendText("你好 Bob", chat));
    const auto mine = newest(chat);
    waitFor([&] { return showsText(a, chat, "第一次见面"); }, "Bob's text on Alice's phone");
    const auto first = shown(a, chat);

    // The server lists a second chat of the two and fills it with the first one's sealed texts.
    const std::int64_t second = w.world.anotherDirectConversation(bob, alice);
    const struct {
        const char* name;
        std::int64_t sender;
        Bytes payload;
    } cases[] = {
        {"Bob's old text as a new one", bob, bobs.payload},
        {"the user's words under Bob's name", bob, mine.payload},
        {"the user's words under her own name", alice, mine.payload},
    };
    std::vector<std::int64_t> lies;
    for (const auto& k : cases) lies.push_back(lie(second, k.sender, k.payload).id);
    // Bob writes there too, for real.
    open(b, second);
    waitFor([&] { return b.store->sealsConversation(second); }, "Bob's second chat to seal");
    run(b.store->sendText("换个窗口说", second));
    open(a, second);
    waitFor([&] { return a.store->sealsConversation(second); }, "Alice's second chat to seal");
    waitFor([&] { return showsText(a, second, "换个窗口说"); }, "Bob's new text");
    runUntilIdle();

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it came" : "after a restart, from the database");
        EXPECT_EQ(shown(a, second), (std::vector<Row>{{bob, MessageOwner::other, "换个窗口说"}}));
        EXPECT_EQ(shown(a, chat), first);
        EXPECT_EQ(found(a, "第一次见面").size(), 1u);
        EXPECT_EQ(found(a, "你好").size(), 1u);
        if (pass == 0) {
            restart(a, alice, second);
            open(a, chat);
        }
    }
    for (std::size_t i = 0; i < lies.size(); ++i) {
        const auto marker = "[MessageTrust] kept out message=" + std::to_string(lies[i]) + " conversation=" + std::to_string(second);
        const auto lines = log.lines();
        EXPECT_GE(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(marker); }), 1)
            << cases[i].name;
    }
}

// "Sent from this device" follows what this device sent: an answer naming a message held with
// another body or in another chat is refused and the row can go again; an id the server fills
// with other words afterwards loses the mark.
TEST_F(MessageFieldTrustWorld, AnAnswerToASendNamingAnotherMessageIsRefusedAndTheRowGoesAgain) {
    const auto [chat, withCarol] = signInWithChatsToBobAndCarol();
    const auto forged = lie(chat, alice, bytesOf("我同意转账"));
    const auto carols = lie(withCarol, carol, sealedBetween(alice, carol, "Carol 的话"));
    waitFor([&] { return showsText(a, chat, "我同意转账") && showsText(a, withCarol, "Carol 的话"); }, "the server's messages");
    const Doubts forgedDoubts{"未加密", "非本设备发送"};
    ASSERT_EQ(doubtsOf(a, chat, "我同意转账"), forgedDoubts);

    const struct {
        const char* name;
        std::int64_t answered;
        const char* text;
        const char* reason;
    } refused[] = {
        {"a message the server wrote under the user's name", forged.id, "真话", "body"},
        {"a message of another chat", carols.id, "第二句真话", "conversation"},
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(k.name);
        w.world.answerNextSendWith(alice, k.answered);
        run(a.store->sendText(k.text, chat));
        // The server stored the text as any and pushed it; the row sent here failed.
        const auto rows = a.store->visibleMessageRows(chat);
        const auto failed = std::find_if(rows.begin(), rows.end(),
                                         [&](const ChatMessage* m) { return m->text == k.text && m->status == MessageStatus::failed; });
        ASSERT_NE(failed, rows.end());
        EXPECT_GE(logged("[MessageTrust] send answer refused message=" + std::to_string(k.answered) +
                         " conversation=" + std::to_string(chat) + " reason=" + k.reason),
                  1);
        // Sent again, the server answers with the message it stored for it.
        ASSERT_TRUE(a.store->retry((*failed)->id).has_value());
        run(a.store->retryConnection());
        waitFor(
            [&] {
                const auto rows = a.store->visibleMessages(chat);
                return std::count_if(rows.begin(), rows.end(), [&](const ChatMessage& m) { return m.text == k.text; }) == 1 &&
                       rowShowing(a, chat, k.text)->status == MessageStatus::sent;
            },
            "the text sent once");
        EXPECT_EQ(doubtsOf(a, chat, k.text), Doubts{});
    }

    // An id the server has not used yet is taken, and the words it then puts under it are not
    // the user's.
    const std::int64_t unused = newest(chat).id + 1000;
    w.world.answerNextSendWith(alice, unused);
    run(a.store->sendText("第三句真话", chat));
    fake::FakeWorld::Message later;
    later.id = unused;
    later.senderID = alice;
    later.payload = bytesOf("我要借钱");
    w.world.storeAsGiven(chat, later);
    waitFor([&] { return showsText(a, chat, "我要借钱"); }, "the server's words under the answered id");
    markedRead(a, alice, chat);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as it came" : "after a restart, from the database");
        EXPECT_EQ(doubtsOf(a, chat, "我同意转账"), forgedDoubts);
        EXPECT_EQ(doubtsOf(a, chat, "我要借钱"), forgedDoubts);
        EXPECT_EQ(doubtsOf(a, chat, "第三句真话"), Doubts{});
        EXPECT_EQ(shown(a, withCarol), (std::vector<Row>{{carol, MessageOwner::other, "Carol 的话"}}));
        if (pass == 0) {
            restart(a, alice, chat);
            open(a, withCarol);
        }
    }
    EXPECT_GE(logged("[MessageTrust] sent-here note dropped message=" + std::to_string(unused) +
                     " conversation=" + std::to_string(chat) + " reason=body"),
              1);
}

} // namespace
} // namespace zuno

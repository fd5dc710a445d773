// Two people on the fake world, each with a signed-in session, its real client and local
// database, and a conversation store fed by the session as the app feeds it.
#include <gtest/gtest.h>

#include "app/App/ZunoSession.hpp"
#include "app/Conversation/ContactChatStarter.hpp"
#include "core/Messaging/BinlogEvent.hpp"
#include "core/Messaging/EventBroadcaster.hpp"
#include "platform/async/Timeout.hpp"
#include "tests/app/Conversation/Store/StoreWorldFixture.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno {
namespace {

using namespace convtest;
using namespace std::chrono_literals;

class ConversationWorld : public ::testing::Test, public StoreWorldFixture {
protected:
    void SetUp() override {
        alice = w.addUser("alice", "Alice");
        bob = w.addUser("bob", "Bob");
        w.world.makeFriends(alice, bob);
    }
    void TearDown() override { signOut({&a, &b}); }

    // Runs the main executor until the condition holds; a failure names what was awaited.
    static void waitFor(const std::function<bool()>& condition, const char* what) {
        ASSERT_TRUE(runUntil(condition, 10s)) << "timed out waiting for " << what;
    }

    static const ChatMessage* visibleWithText(const ConversationStore& store, std::int64_t conversation, const std::string& text) {
        for (const auto& m : store.messages())
            if (m.conversationID == conversation && !m.locallyDeleted && m.text == text) return &m;
        return nullptr;
    }

    std::int64_t openChat(Device& from, std::int64_t peer, const std::string& nickname) {
        return run(from.store->createDirectChatOnServerOrThrow(participant(peer, nickname))).id;
    }

    struct FakeWorldMessage {
        std::int64_t sender = 0;
        std::string text;
        std::int64_t replyTo = 0;
        bool operator==(const FakeWorldMessage&) const = default;
        friend void PrintTo(const FakeWorldMessage& m, std::ostream* os) {
            *os << "{" << m.sender << ", \"" << m.text << "\", " << m.replyTo << "}";
        }
    };

    std::vector<FakeWorldMessage> serverMessages(std::int64_t conversation) {
        std::vector<FakeWorldMessage> out;
        const auto stored = w.world.conversation(conversation);
        for (const auto& m : stored->messages)
            out.push_back({m.senderID, std::string(m.payload.begin(), m.payload.end()), m.replyTo});
        return out;
    }

    std::int64_t alice = 0;
    std::int64_t bob = 0;
    Device a;
    Device b;
};

TEST_F(ConversationWorld, ATextReachesThePeersStoreThroughTheReadModelAndStaysOneRowForTheSender) {
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t conv = openChat(a, bob, "Bob");
    ASSERT_GT(conv, 0);
    ASSERT_TRUE(findConversation(*a.store, conv));
    EXPECT_EQ(findConversation(*a.store, conv)->peerUserID, bob);
    // Bob has the chat open; his list shows its row either way.
    b.store->openConversation(conv);

    // The optimistic row is on screen before the server answers.
    auto send = a.store->sendText("你好，Bob", conv);
    asio::co_spawn(mainExecutor(), std::move(send), asio::detached);
    runUntilIdle();
    waitFor([&] { return visibleWithText(*a.store, conv, "你好，Bob") != nullptr; }, "the optimistic row");
    waitFor([&] { return visibleWithText(*a.store, conv, "你好，Bob")->status == MessageStatus::sent; }, "the acknowledgement");
    const ChatMessage sent = *visibleWithText(*a.store, conv, "你好，Bob");
    EXPECT_GT(sent.id, 0) << "the row carries the server's id";
    EXPECT_GT(sent.seq, 0);

    // Bob's store learns of it only through his read model.
    waitFor([&] { return visibleWithText(*b.store, conv, "你好，Bob") != nullptr; }, "the message on Bob's side");
    waitFor([&] { return findConversation(*b.store, conv) && findConversation(*b.store, conv)->unreadCount == 1; },
            "Bob's unread count");
    const auto* bobRow = findConversation(*b.store, conv);
    EXPECT_EQ(bobRow->preview, "你好，Bob");
    EXPECT_EQ(bobRow->kind, ConversationKind::direct);
    EXPECT_EQ(visibleWithText(*b.store, conv, "你好，Bob")->owner, MessageOwner::other);
    EXPECT_EQ(visibleWithText(*b.store, conv, "你好，Bob")->id, sent.id);

    // Alice's own push and reloads leave one row, with the server's id.
    waitFor([&] { return a.store->visibleMessages(conv).size() == 1; }, "one row for Alice");
    runUntilIdle();
    EXPECT_EQ(texts(a.store->visibleMessages(conv)), std::vector<std::string>{"你好，Bob"});
    EXPECT_EQ(a.store->visibleMessages(conv)[0].id, sent.id);
    EXPECT_EQ(a.store->syncSummary().pendingOutgoingCount, 0);
    EXPECT_EQ(findConversation(*a.store, conv)->preview, "你: 你好，Bob");

    // Edit and recall reach Bob.
    run(a.store->editMessage(sent.id, "你好呀，Bob"));
    EXPECT_EQ(findMessage(*a.store, sent.id)->text, "你好呀，Bob");
    waitFor([&] { return findMessage(*b.store, sent.id) && findMessage(*b.store, sent.id)->text == "你好呀，Bob"; }, "the edit");
    EXPECT_TRUE(findMessage(*b.store, sent.id)->editedAt.has_value());

    run(a.store->sendText("second", conv));
    const auto second = *visibleWithText(*a.store, conv, "second");
    run(a.store->recallMessage(second.id, conv));
    EXPECT_EQ(findMessage(*a.store, second.id)->kind, MessageKind::system);
    waitFor([&] { return findMessage(*b.store, second.id) && findMessage(*b.store, second.id)->kind == MessageKind::system; },
            "the recall");
    EXPECT_EQ(findMessage(*b.store, second.id)->text, "消息已撤回");

    // Bob reads: the mark carries his largest visible seq, not an id, and reaches Alice.
    auto aliceEvents = a.session->zuno.get()->events();
    const std::int64_t upTo = b.store->maxVisibleSeqInConversation(conv);
    EXPECT_EQ(upTo, second.seq);
    EXPECT_NE(upTo, second.id);
    run(b.store->markRead(conv, upTo));
    waitFor([&] { return w.world.readPosition(bob, conv) == upTo; }, "the server's read position");
    std::optional<BinlogEvent> readEvent;
    for (int i = 0; i < 20 && !readEvent; ++i) {
        auto next = run(raceTimeout(aliceEvents.next(), 5s));
        ASSERT_TRUE(next && *next) << "Alice's client heard no read mark";
        if ((**next).frameType == BinlogFrameType::messageRead) readEvent = **next;
    }
    ASSERT_TRUE(readEvent);
    EXPECT_EQ(readEvent->seq, upTo);
    EXPECT_EQ(readEvent->conversationID, conv);
    // A second mark at the same position is not sent again.
    run(b.store->markRead(conv, upTo));
    EXPECT_FALSE(b.store->recordMarkRead(conv, upTo));
}

TEST_F(ConversationWorld, TextsWrittenOfflineGoOutInOrderWithTheirReplyWhenTheConnectionReturns) {
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t conv = openChat(a, bob, "Bob");
    run(a.store->sendText("before", conv));
    const auto before = *visibleWithText(*a.store, conv, "before");

    a.store->simulateConnectionLoss();
    run(a.store->sendText("one", conv));
    run(a.store->sendText("two", conv, before.id));
    run(a.store->sendText("three", conv));
    const auto queued = a.store->visibleMessages(conv);
    ASSERT_EQ(texts(queued), (std::vector<std::string>{"before", "one", "two", "three"}));
    for (std::size_t i = 1; i < queued.size(); ++i) {
        EXPECT_EQ(queued[i].status, MessageStatus::queued);
        EXPECT_LT(queued[i].id, 0);
    }
    EXPECT_EQ(queued[2].replyToMessageID, before.id);
    EXPECT_EQ(queued[2].replyPreview, "before");
    EXPECT_EQ(a.store->syncSummary().pendingOutgoingCount, 3);
    ASSERT_EQ(serverMessages(conv).size(), 1u) << "nothing left the device while offline";

    // A reload meanwhile keeps the queued rows.
    a.session->populateCachedConversations(a.store);
    run(a.session->localReadModelSettled());
    EXPECT_EQ(texts(a.store->visibleMessages(conv)), (std::vector<std::string>{"before", "one", "two", "three"}));

    b.store->openConversation(conv);
    run(a.store->retryConnection());
    EXPECT_TRUE(a.store->connectionState().is<ChatConnectionState::Online>());
    EXPECT_EQ(serverMessages(conv), (std::vector<FakeWorldMessage>{{alice, "before", 0},
                                                                    {alice, "one", 0},
                                                                    {alice, "two", before.id},
                                                                    {alice, "three", 0}}));
    waitFor([&] { return texts(b.store->visibleMessages(conv)).size() == 4; }, "all four on Bob's side");
    EXPECT_EQ(texts(b.store->visibleMessages(conv)), (std::vector<std::string>{"before", "one", "two", "three"}));
    EXPECT_EQ(b.store->visibleMessages(conv)[2].replyToMessageID, before.id);
    EXPECT_EQ(b.store->visibleMessages(conv)[2].replyPreview, "before");
    for (const auto& m : a.store->visibleMessages(conv)) {
        EXPECT_EQ(m.status, MessageStatus::sent) << m.text;
        EXPECT_GT(m.id, 0) << m.text;
    }
    EXPECT_EQ(a.store->syncSummary().pendingOutgoingCount, 0);
}

// The server goes away while Alice writes: the text she sends then fails and the failure shows,
// and the next one waits for the network. Her client brings the connection back by itself once
// the server takes it again: the failure goes without a tap, and what waited goes out, once.
TEST_F(ConversationWorld, AfterAnOutageThatHealedByItselfTheFailureGoesAndWhatWaitedGoesOut) {
    test::LogCapture logs;
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t conv = openChat(a, bob, "Bob");
    run(a.store->sendText("before", conv));
    b.store->openConversation(conv);

    w.server.acceptOnlyBearers({"nobody"}, 503);
    w.server.dropConnections();
    // Both clients have seen their connection go before Alice writes.
    waitFor([&] { return logs.countStartingWith("[ZunoClient] connection lost; reconnecting") >= 2; }, "the loss seen");
    run(a.store->sendText("lost", conv));
    ASSERT_EQ(visibleWithText(*a.store, conv, "lost")->status, MessageStatus::failed);
    ASSERT_TRUE(a.store->connectionState().is<ChatConnectionState::SyncFailed>());
    run(a.store->sendText("waiting", conv));
    EXPECT_EQ(visibleWithText(*a.store, conv, "waiting")->status, MessageStatus::queued);
    EXPECT_EQ(a.store->syncSummary().pendingOutgoingCount, 1);

    const auto reconnects = a.session->zuno.get()->reconnectCount();
    w.server.acceptOnlyBearers({});
    waitFor([&] { return a.session->zuno.get()->reconnectCount() > reconnects; }, "Alice's client back");
    waitFor([&] { return a.store->connectionState().is<ChatConnectionState::Online>(); }, "the failure gone");
    waitFor([&] { return visibleWithText(*a.store, conv, "waiting")->status == MessageStatus::sent; }, "the waiting text sent");
    waitFor([&] { return visibleWithText(*b.store, conv, "waiting") != nullptr; }, "the waiting text on Bob's side");
    runUntilIdle();
    EXPECT_EQ(serverMessages(conv), (std::vector<FakeWorldMessage>{{alice, "before", 0}, {alice, "waiting", 0}}));
    EXPECT_EQ(a.store->syncSummary().pendingOutgoingCount, 0);
    // The text that failed stays failed until she retries it.
    EXPECT_EQ(visibleWithText(*a.store, conv, "lost")->status, MessageStatus::failed);
}

TEST_F(ConversationWorld, ARefusedSendStaysFailedAndARetryReallySendsIt) {
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t conv = openChat(a, bob, "Bob");
    w.world.block(bob, alice);
    run(a.store->sendText("blocked", conv));
    const auto failed = *visibleWithText(*a.store, conv, "blocked");
    EXPECT_EQ(failed.status, MessageStatus::failed);
    EXPECT_LT(failed.id, 0);
    const auto* state = std::get_if<ChatConnectionState::SyncFailed>(&a.store->connectionState().value);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->text.starts_with("消息发送失败：")) << state->text;
    EXPECT_TRUE(serverMessages(conv).empty());

    // A reload keeps it failed: it was never acknowledged.
    a.session->populateCachedConversations(a.store);
    run(a.session->localReadModelSettled());
    EXPECT_EQ(findMessage(*a.store, failed.id)->status, MessageStatus::failed);

    // While the failure shows, a retry only queues; once the connection is retried it goes out.
    w.world.unblock(bob, alice);
    ASSERT_TRUE(a.store->retry(failed.id));
    EXPECT_EQ(findMessage(*a.store, failed.id)->status, MessageStatus::queued);
    b.store->openConversation(conv);
    run(a.store->retryConnection());
    EXPECT_EQ(serverMessages(conv), (std::vector<FakeWorldMessage>{{alice, "blocked", 0}}));
    waitFor([&] { return visibleWithText(*b.store, conv, "blocked") != nullptr; }, "the retried text on Bob's side");

    // A failed row retried while sending is possible goes out at once.
    w.world.block(bob, alice);
    run(a.store->sendText("again", conv));
    w.world.unblock(bob, alice);
    a.store->setConnectionState(ChatConnectionState::online());
    const auto again = *visibleWithText(*a.store, conv, "again");
    ASSERT_EQ(again.status, MessageStatus::failed);
    auto retried = a.store->retry(again.id);
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->status, MessageStatus::sending);
    waitFor([&] { return visibleWithText(*a.store, conv, "again")->status == MessageStatus::sent; }, "the resend");
    EXPECT_EQ(serverMessages(conv).size(), 2u);
}

TEST_F(ConversationWorld, OnlyTheLastBoundStoreFollowsTheReadModel) {
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t conv = openChat(b, alice, "Alice");
    a.store->openConversation(conv);
    run(b.store->sendText("first", conv));
    waitFor([&] { return visibleWithText(*a.store, conv, "first") != nullptr; }, "the first text on Alice's side");

    // A second screen binds its own store: the first one stops following.
    auto second = makeStore();
    a.session->populateCachedConversations(second);
    run(a.session->localReadModelSettled());
    ASSERT_NE(findConversation(*second, conv), nullptr) << "binding loads the cached list";
    second->openConversation(conv);
    ASSERT_NE(visibleWithText(*second, conv, "first"), nullptr) << "the chat's messages are read as it opens";
    run(b.store->sendText("second", conv));
    waitFor([&] { return visibleWithText(*second, conv, "second") != nullptr; }, "the second text in the bound store");
    runUntilIdle();
    EXPECT_EQ(visibleWithText(*a.store, conv, "second"), nullptr);
    EXPECT_NE(visibleWithText(*a.store, conv, "first"), nullptr);
}

TEST_F(ConversationWorld, DirectChatsAreFoundByPeerIdEvenWhenNicknamesMatch) {
    const std::int64_t sam1 = w.addUser("sam1", "Sam");
    const std::int64_t sam2 = w.addUser("sam2", "Sam");
    a = signIn(alice);
    const auto first = run(a.store->createDirectChatOnServerOrThrow(participant(sam1, "Sam")));
    const auto second = run(a.store->createDirectChatOnServerOrThrow(participant(sam2, "Sam")));
    EXPECT_NE(first.id, second.id) << "a namesake is not the same chat";
    EXPECT_EQ(second.peerUserID, sam2);
    EXPECT_EQ(second.avatarKey, "direct:" + std::to_string(sam2));
    EXPECT_EQ(second.preview, "可以开始安全聊天");
    // Asking again for sam1 reuses the row without a server call.
    auto createCalls = [&] { return w.server.receivedCount("conv", "create_dm"); };
    const auto calls = createCalls();
    EXPECT_EQ(calls, 2u);
    const auto again = run(a.store->createDirectChatOnServerOrThrow(participant(sam1, "Sam")));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(createCalls(), calls);
}

TEST_F(ConversationWorld, GroupsAreCreatedAndManagedOnTheServer) {
    const std::int64_t carol = w.addUser("carol", "Carol");
    const std::int64_t dave = w.addUser("dave", "Dave");
    a = signIn(alice);
    b = signIn(bob);

    auto group = run(a.store->createGroupOnServer("  周末爬山 ", {participant(bob, "Bob"), participant(carol, "Carol")}));
    ASSERT_TRUE(group);
    const std::int64_t id = group->id;
    ASSERT_TRUE(w.world.conversation(id)) << "the group's row carries the server's id";
    EXPECT_EQ(w.world.conversation(id)->title, "周末爬山");
    EXPECT_EQ(w.world.conversation(id)->members, (std::vector<std::int64_t>{alice, bob, carol}));
    EXPECT_EQ(group->memberCount, 3);
    EXPECT_EQ(group->avatarKey, "group:work");
    EXPECT_EQ(a.store->groupMembers().at(id)[0], (ChatParticipant{alice, "我", "user_" + std::to_string(alice), "", true, false}));
    EXPECT_EQ(a.store->fts().search("你创建了群聊").size(), 1u) << "the creation notice";
    // Bob learns of the group through his read model.
    waitFor([&] { return findConversation(*b.store, id) != nullptr; }, "the group on Bob's side");
    EXPECT_EQ(findConversation(*b.store, id)->title, "周末爬山");
    EXPECT_TRUE(findConversation(*b.store, id)->isGroup);

    // One call per invitee, in order; a refusal spares the others (its notice is a scripted test's).
    auto addMemberCalls = [&] { return w.server.receivedCount("group", "add_member"); };
    const auto callsBefore = addMemberCalls();
    run(a.store->inviteMembersOnServer({participant(dave, "Dave"), participant(bob, "Bob")}, id));
    EXPECT_EQ(addMemberCalls() - callsBefore, 2u);
    EXPECT_EQ(w.world.conversation(id)->members, (std::vector<std::int64_t>{alice, bob, carol, dave}));
    ASSERT_TRUE(a.store->groupMembers().contains(id));
    EXPECT_EQ(a.store->groupMembers().at(id).back().id, dave);
    EXPECT_EQ(a.store->groupMembers().at(id).size(), 4u);

    // Leaving and dissolving call the server; the store changes only on its answer.
    run(b.store->leaveGroup(id));
    EXPECT_EQ(w.world.conversation(id)->members, (std::vector<std::int64_t>{alice, carol, dave}));
    EXPECT_TRUE(b.store->leftGroupIDs().contains(id) || !findConversation(*b.store, id));

    defaults->set("zunora.systemConversation.hasUnread", false);
    run(a.store->dissolveGroup(id));
    EXPECT_FALSE(w.world.conversation(id)) << "dissolved on the server";
    EXPECT_EQ(findConversation(*a.store, id), nullptr);
    EXPECT_FALSE(a.store->groupMembers().contains(id));
    EXPECT_TRUE(defaults->boolean("zunora.systemConversation.hasUnread")) << "the dissolve notice went to the system chat";

    // A refusal leaves everything as it was and says so: Bob cannot dissolve Alice's group.
    auto other = run(a.store->createGroupOnServer("读书会", {participant(bob, "Bob"), participant(carol, "Carol")}));
    ASSERT_TRUE(other);
    waitFor([&] { return findConversation(*b.store, other->id) != nullptr; }, "the second group on Bob's side");
    // Bob's row came from his read model; the server refuses him.
    run(b.store->dissolveGroup(other->id));
    EXPECT_TRUE(w.world.conversation(other->id));
    EXPECT_NE(findConversation(*b.store, other->id), nullptr);
    EXPECT_TRUE(b.store->fts().search("解散群聊失败").size() == 1) << "a failure notice, never the success one";
    EXPECT_TRUE(b.store->fts().search("你已解散").empty());
}

// A chat's history cleared on this device stays cleared when the chat opens again and its newest
// page is pulled, and after the app starts again; what is written after the clear shows.
TEST_F(ConversationWorld, AClearedChatStaysClearedWhenOpenedAndAfterARestart) {
    a = signIn(alice);
    b = signIn(bob);
    const std::int64_t conv = openChat(a, bob, "Bob");
    for (const char* text : {"一", "二", "三"}) run(a.store->sendText(text, conv));
    a.store->openConversation(conv);
    run(a.store->fetchHistory(conv));
    waitFor([&] { return a.store->visibleMessages(conv).size() == 3; }, "the three texts");

    const auto second = a.store->visibleMessages(conv)[1];
    a.store->clearMessages(conv);
    EXPECT_TRUE(a.store->visibleMessages(conv).empty());
    auto shown = [&] {
        runUntilIdle();
        return texts(a.store->visibleMessages(conv));
    };
    run(a.store->fetchHistory(conv));
    EXPECT_EQ(shown(), std::vector<std::string>{}) << "opened again";
    // A change to a cleared message that the server pushes does not bring it back either.
    b.store->openConversation(conv);
    run(b.store->fetchHistory(conv));
    run(a.store->editMessage(second.id, "二改"));
    waitFor([&] {
        auto* m = findMessage(*b.store, second.id);
        return m && m->text == "二改";
    }, "the edit on Bob's side");
    EXPECT_EQ(shown(), std::vector<std::string>{}) << "after an edit of a cleared message";

    for (int launch = 0; launch < 2; ++launch) {
        signOut({&a});
        a = signIn(alice);
        run(a.session->localReadModelSettled());
        a.store->openConversation(conv);
        run(a.store->fetchHistory(conv));
        EXPECT_EQ(shown(), launch == 0 ? std::vector<std::string>{} : std::vector<std::string>{"四"}) << "launch " << launch;
        EXPECT_NE(findConversation(*a.store, conv)->preview, "三") << "launch " << launch;
        if (launch == 0) {
            run(b.store->sendText("四", conv));
            waitFor([&] { return shown() == std::vector<std::string>{"四"}; }, "the text written after the clear");
        }
    }
}

TEST_F(ConversationWorld, BlockingGoesThroughTheServer) {
    a = signIn(alice);
    run(a.store->toggleBlock(bob));
    EXPECT_TRUE(w.world.isBlocked(alice, bob));
    EXPECT_TRUE(a.store->blockedContactIDs().contains(bob));
    run(a.store->toggleBlock(bob));
    EXPECT_FALSE(w.world.isBlocked(alice, bob));
    EXPECT_TRUE(a.store->blockedContactIDs().empty());
}

TEST_F(ConversationWorld, PopulationNamesDirectChatsByFriendsAndReportsFailures) {
    const std::int64_t conv = w.world.directConversation(bob, alice);
    w.world.setRemark(alice, bob, "老鲍");
    a = signIn(alice);
    const auto* row = findConversation(*a.store, conv);
    ASSERT_TRUE(row);
    EXPECT_TRUE(a.store->connectionState().is<ChatConnectionState::Online>());
    EXPECT_EQ(row->peerUserID, bob);
    EXPECT_EQ(a.store->currentUserID(), alice);
    EXPECT_EQ(a.store->conversations()[0].id, -1);
    // The server list already names it; the friend's remark names the participant.
    EXPECT_EQ(a.store->contact(*row).nickname, "老鲍");

    // Without a client the store is told the server is unavailable.
    auto signedOut = test::signedOutSession(w);
    auto store = makeStore();
    run(signedOut->populateConversations(store));
    EXPECT_TRUE(store->connectionState().is<ChatConnectionState::ServerUnavailable>());
}

} // namespace
} // namespace zuno

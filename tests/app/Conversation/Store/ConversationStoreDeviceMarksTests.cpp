// What a person sets for their conversations on their own phone, through the real client and the
// development server's world: a group they left stays with its history (and theirs again once
// they are invited back), their pins and mutes hold through new messages, refreshes and restarts,
// and a new group keeps the time it was made.
#include <gtest/gtest.h>

#include "app/Conversation/List/ConversationListRules.hpp"
#include "app/Conversation/List/ConversationTimeLabel.hpp"
#include "tests/app/Conversation/Store/StoreWorldFixture.hpp"

namespace zuno {
namespace {

using namespace convtest;
using namespace std::chrono_literals;

class ConversationDeviceMarks : public ::testing::Test, public StoreWorldFixture {
protected:
    void SetUp() override {
        alice = w.addUser("alice", "Alice");
        bob = w.addUser("bob", "Bob");
        carol = w.addUser("carol", "Carol");
        w.world.makeFriends(alice, bob);
        w.world.makeFriends(alice, carol);
    }
    void TearDown() override { signOut({&a, &b}); }

    static void waitFor(const std::function<bool()>& condition, const char* what) {
        ASSERT_TRUE(runUntil(condition, 10s)) << "timed out waiting for " << what;
    }

    static bool shows(const ConversationStore& store, std::int64_t conversation, const std::string& text) {
        const auto rows = store.visibleMessages(conversation);
        return std::any_of(rows.begin(), rows.end(), [&](const ChatMessage& m) { return m.text == text; });
    }

    // A restart of the person's phone: signed out, then in again over the same database.
    void restart(Device& d, std::int64_t user) {
        signOut({&d});
        d = signIn(user);
    }

    // A text from Alice to the person in their direct chat, once it has reached their store:
    // everything the server pushed to them before it has been applied by then.
    void settlePushesTo(Device& d, std::int64_t user, const std::string& text) {
        const auto chat = run(a.store->createDirectChatOnServerOrThrow(participant(user, "Peer"))).id;
        run(a.store->sendText(text, chat));
        waitFor([&] { return findConversation(*d.store, chat) && findConversation(*d.store, chat)->preview == text; },
                "Alice's text on the phone");
    }

    // Alice and Bob signed in, and the group Alice made with Bob and Carol open on Bob's phone.
    std::int64_t groupOpenOnBobsPhone() {
        a = signIn(alice);
        b = signIn(bob);
        const auto group = run(a.store->createGroupOnServer("周末爬山", {participant(bob, "Bob"), participant(carol, "Carol")}));
        EXPECT_TRUE(group);
        if (!group) return 0;
        waitFor([&] { return findConversation(*b.store, group->id) && findConversation(*b.store, group->id)->memberCount == 3; },
                "the group of three on Bob's list");
        b.store->openConversation(group->id);
        return group->id;
    }

    std::int64_t alice = 0, bob = 0, carol = 0;
    Device a, b;
};

TEST_F(ConversationDeviceMarks, AGroupLeftKeepsItsRowAndHistoryAndTakesNothingMoreAlsoAfterARestart) {
    const std::int64_t id = groupOpenOnBobsPhone();
    ASSERT_NE(id, 0);
    run(a.store->sendText("八点集合", id));
    waitFor([&] { return shows(*b.store, id, "八点集合"); }, "the group's text on Bob's phone");

    run(b.store->leaveGroup(id));
    const auto members = w.world.conversation(id)->members;
    EXPECT_EQ(std::count(members.begin(), members.end(), bob), 0) << "Bob left on the server";
    EXPECT_TRUE(b.store->leftGroupIDs().contains(id));
    // Written after Bob left: it reaches the others, not him. The server keeps the group in his
    // list as it was when he left.
    run(a.store->sendText("出发了", id));
    const auto listed = w.world.conversationsOf(bob);
    const auto kept = std::find_if(listed.begin(), listed.end(), [&](const auto& c) { return c.id == id; });
    ASSERT_NE(kept, listed.end());
    EXPECT_EQ(kept->messages.size(), 1u);
    EXPECT_EQ(w.world.conversation(id)->messages.size(), 2u);
    // What the server pushed Bob of his leaving has come through by now.
    settlePushesTo(b, bob, "到了吗");

    auto expectLeft = [&](const char* when) {
        const auto* row = findConversation(*b.store, id);
        ASSERT_NE(row, nullptr) << when;
        EXPECT_EQ(row->preview, "你已退出群聊") << when;
        EXPECT_EQ(row->title, "周末爬山") << when;
        EXPECT_EQ(row->memberCount, 2) << when;
        EXPECT_TRUE(b.store->leftGroupIDs().contains(id)) << when;
        // Its information page lists the two who stayed, as the row counts them.
        ASSERT_TRUE(b.store->groupMembers().contains(id)) << when;
        std::vector<std::int64_t> listed;
        for (const auto& m : b.store->groupMembers().at(id)) listed.push_back(m.id);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::int64_t>{alice, carol})) << when;
        b.store->openConversation(id);
        EXPECT_TRUE(shows(*b.store, id, "八点集合")) << when << ": the history stays readable";
        EXPECT_FALSE(shows(*b.store, id, "出发了")) << when << ": nothing written after he left";
    };
    expectLeft("after the server's word of his leaving");

    run(b.session->populateConversations(b.store));
    expectLeft("after a refresh of the list");
    // Its history comes from the server up to where he left, with no fault of the connection.
    run(b.store->fetchHistory(id));
    EXPECT_TRUE(b.store->connectionState().is<ChatConnectionState::Online>());
    EXPECT_FALSE(shows(*b.store, id, "出发了"));

    restart(b, bob);
    run(b.store->fetchHistory(id));
    expectLeft("after a restart");
    // Leaving again asks nothing and changes nothing.
    run(b.store->leaveGroup(id));
    expectLeft("after leaving again");
    EXPECT_FALSE(shows(*b.store, id, "退出群聊失败：你已不在此群聊中。"));

    // Removed on the phone, it comes back with the server's list, still as a group he left.
    b.store->removeConversation(id);
    EXPECT_EQ(findConversation(*b.store, id), nullptr);
    restart(b, bob);
    run(b.store->fetchHistory(id));
    expectLeft("removed on the phone, after a restart");
}

// Invited back into a group he left, a person is its member again on his phone: he writes, reads
// its news and marks it read, also after a restart, and also when the invitation came while his
// app was not running.
TEST_F(ConversationDeviceMarks, AGroupLeftAndInvitedBackIntoIsTheUsersAgainAlsoAfterARestart) {
    const std::int64_t id = groupOpenOnBobsPhone();
    ASSERT_NE(id, 0);
    run(b.store->leaveGroup(id));
    ASSERT_TRUE(b.store->leftGroupIDs().contains(id));
    // What the server pushed Bob of his leaving leaves him out.
    settlePushesTo(b, bob, "走了？");
    run(b.session->populateConversations(b.store));
    EXPECT_TRUE(b.store->leftGroupIDs().contains(id)) << "nothing said he is a member again";

    // His row speaks for the group's messages again, and counts him.
    auto expectMember = [&](const char* when) {
        waitFor([&] {
            const auto* row = findConversation(*b.store, id);
            return !b.store->leftGroupIDs().contains(id) && row && row->preview != "你已退出群聊";
        }, when);
        EXPECT_EQ(findConversation(*b.store, id)->memberCount, 3) << when;
    };
    run(a.store->inviteMembersOnServer({participant(bob, "Bob")}, id));
    expectMember("the invitation back on Bob's phone");
    run(a.store->sendText("欢迎回来", id));
    waitFor([&] { return shows(*b.store, id, "欢迎回来"); }, "the group's news on Bob's phone");
    const auto seen = b.store->maxVisibleSeqInConversation(id);
    run(b.store->markRead(id, seen));
    waitFor([&] { return w.world.conversation(id)->readUpTo[bob] == seen; }, "his read mark on the server");
    run(b.store->sendText("我回来了", id));
    const auto onServer = w.world.conversation(id)->messages;
    ASSERT_FALSE(onServer.empty());
    EXPECT_EQ(onServer.back().senderID, bob) << "his text reached the group";
    restart(b, bob);
    expectMember("the group as his after a restart");

    // Left again, and invited back while his app is not running.
    run(b.store->leaveGroup(id));
    ASSERT_TRUE(b.store->leftGroupIDs().contains(id));
    signOut({&b});
    run(a.store->inviteMembersOnServer({participant(bob, "Bob")}, id));
    b = signIn(bob);
    expectMember("the invitation back, read at the start");
}

TEST_F(ConversationDeviceMarks, PinAndMuteHoldThroughANewMessageARefreshAndARestart) {
    a = signIn(alice);
    b = signIn(bob);
    const auto chat = run(a.store->createDirectChatOnServerOrThrow(participant(bob, "Bob"))).id;
    const auto other = run(a.store->createDirectChatOnServerOrThrow(participant(carol, "Carol"))).id;
    run(a.store->sendText("你好", chat));
    waitFor([&] { return findConversation(*b.store, chat) != nullptr; }, "the chat on Bob's list");

    a.store->togglePin(chat);
    a.store->toggleMute(chat);
    a.store->toggleMute(other);
    auto expectMarks = [&](bool pinned, bool muted, const char* when) {
        const auto* row = findConversation(*a.store, chat);
        ASSERT_NE(row, nullptr) << when;
        EXPECT_EQ(row->isPinned, pinned) << when;
        EXPECT_EQ(row->isMuted, muted) << when;
        EXPECT_TRUE(findConversation(*a.store, other)->isMuted) << when;
        EXPECT_FALSE(findConversation(*a.store, other)->isPinned) << when;
    };

    run(b.store->sendText("在吗", chat));
    waitFor([&] { return findConversation(*a.store, chat)->preview == "在吗"; }, "Bob's text on Alice's list");
    expectMarks(true, true, "after a new message");
    run(a.session->populateConversations(a.store));
    expectMarks(true, true, "after a refresh of the list");
    restart(a, alice);
    expectMarks(true, true, "after a restart");
    // Pinned, its newer message puts it above the pinned system notices.
    const auto order = conversationList::sortedRows(a.store->conversations());
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0]->id, chat);

    // Taken off again, it stays off.
    a.store->togglePin(chat);
    run(b.store->sendText("回我", chat));
    waitFor([&] { return findConversation(*a.store, chat)->preview == "回我"; }, "Bob's second text");
    restart(a, alice);
    expectMarks(false, true, "unpinned, after a restart");
}

TEST_F(ConversationDeviceMarks, ANewGroupKeepsTheTimeItWasMadeAndHeadsTheList) {
    a = signIn(alice);
    b = signIn(bob);
    // The server's clock stands before the phone's: its messages are older than the group.
    w.world.nowMs = [] { return std::int64_t{1'699'990'000'000}; };
    const auto chat = run(a.store->createDirectChatOnServerOrThrow(participant(bob, "Bob"))).id;
    run(a.store->sendText("早", chat));
    clock->advance(60);

    const auto group = run(a.store->createGroupOnServer("新群", {participant(bob, "Bob"), participant(carol, "Carol")}));
    ASSERT_TRUE(group);
    const Date made = clock->now();
    EXPECT_EQ(findConversation(*a.store, group->id)->lastMessageAt, made);
    // The server's row of it, pushed and listed, has no message and so no time.
    run(b.store->sendText("收到", chat));
    waitFor([&] { return findConversation(*a.store, chat)->preview == "收到"; }, "Bob's text, after the group's row");
    run(a.session->populateConversations(a.store));

    const auto* row = findConversation(*a.store, group->id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->lastMessageAt, made);
    EXPECT_EQ(conversationTimeLabel(row->lastMessageAt, made), "刚刚");
    auto expectAtTop = [&](const char* when) {
        const auto* row = findConversation(*a.store, group->id);
        ASSERT_NE(row, nullptr) << when;
        EXPECT_EQ(row->lastMessageAt, made) << when;
        const auto order = conversationList::sortedRows(a.store->conversations());
        ASSERT_GE(order.size(), 3u) << when;
        EXPECT_EQ(order[1]->id, group->id) << when << ": the new group stands at the top, under the system notices";
        EXPECT_EQ(order[2]->id, chat) << when;
    };
    expectAtTop("after a refresh");
    EXPECT_EQ(conversationTimeLabel(findConversation(*a.store, group->id)->lastMessageAt, made), "刚刚");
    restart(a, alice);
    expectAtTop("after a restart");
}

} // namespace
} // namespace zuno

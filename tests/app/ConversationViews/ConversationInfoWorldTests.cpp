// The information pages on the fake world: people signed in through their sessions, each with
// the store the app feeds; what the pages do must reach the server and come back as it answers.
#include <gtest/gtest.h>

#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Info/ConversationInfoFlow.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/Store/StoreWorldFixture.hpp"

namespace zuno {
namespace {

using namespace convtest;
using namespace ui;
using namespace std::chrono_literals;

// Four people live on one fake server, and up to three of them hold a phone in a test. A test
// signs in the devices it needs, opens pages on them with open() and watches the server and the
// stores through waitFor(). Dave has no device, so he is present only as a friend, a member or a
// blocked contact.
class ConversationInfoWorld : public ::testing::Test, public StoreWorldFixture {
protected:
    void SetUp() override {
        alice = w.addUser("alice", "Alice");
        bob = w.addUser("bob", "Bob");
        carol = w.addUser("carol", "Carol");
        dave = w.addUser("dave", "Dave");
        for (auto other : {bob, carol, dave}) w.world.makeFriends(alice, other);
    }
    void TearDown() override {
        // Pages go first: a host holds a flow built on a device's store and an environment with
        // its session, so none may outlive the sign-out.
        hosts.clear();
        signOut({&a, &b, &c});
    }
    // The information flow of a chat on a person's phone.
    TestHost& open(Device& d, const ConversationSummary& conversation) {
        auto flow = std::make_shared<ConversationInfoFlow>(conversation, d.store, [] {});
        EnvironmentValues env;
        env.objects.push_back(EnvironmentEntry{typeid(ZunoSession), d.session});
        // The viewport is far taller than a phone's, so that rows low on a long page are within it
        // and can be found and tapped.
        hosts.push_back(std::make_unique<TestHost>(flow, env, HostConfig{.viewportHeight = 20000}));
        hosts.back()->settle();
        return *hosts.back();
    }
    // It runs the given host until the condition holds, for at most ten seconds. The condition may
    // look at another phone or at the server: the host passed need not be the one that changes.
    // The return type stays void because ASSERT_TRUE returns from the function it stands in.
    static void waitFor(TestHost& host, const std::function<bool()>& condition, const char* what) {
        ASSERT_TRUE(host.runUntil(condition, 10s)) << "timed out waiting for " << what << "\n" << host.dump();
    }

    std::int64_t alice = 0, bob = 0, carol = 0, dave = 0;
    Device a, b, c;
    // Tests keep references from open() while they open more pages. The hosts sit behind
    // unique_ptr so that growing the vector moves the pointers and leaves the hosts in place.
    std::vector<std::unique_ptr<TestHost>> hosts;
};

// Alice makes a group with Bob and Dave, invites Carol, and Bob leaves; Carol then fails to
// dissolve it and Alice succeeds. A second group shows the ownership passing on when its owner
// leaves. The steps build on one another, so their order matters.
TEST_F(ConversationInfoWorld, GroupInfoInvitesLeavesAndDissolvesThroughTheServer) {
    a = signIn(alice);
    b = signIn(bob);
    c = signIn(carol);
    auto group = run(a.store->createGroupOnServer("项目组", {participant(bob, "Bob"), participant(dave, "Dave")}));
    ASSERT_TRUE(group);
    const std::int64_t id = group->id;

    auto& info = open(a, *group);
    const std::string carolRow = "GroupInfoCandidate-" + std::to_string(carol);
    waitFor(info, [&] { return info.exists(Query::byId(carolRow)); }, "the friend list on the group page");
    EXPECT_FALSE(info.exists(Query::byId("GroupInfoCandidate-" + std::to_string(bob)))) << "already a member";
    ASSERT_TRUE(info.tap(Query::byId(carolRow)));
    ASSERT_TRUE(info.tap(Query::byId("GroupInfoInvite")));
    // The creator counts as a member: Alice, Bob and Dave make three, and Carol is the fourth.
    waitFor(info, [&] { return w.world.conversation(id)->members.size() == 4; }, "Carol on the server");
    waitFor(info, [&] { return findConversation(*c.store, id) != nullptr; }, "the group in Carol's list");
    waitFor(info, [&] { return !info.exists(Query::byId(carolRow)); }, "Carol among the members");
    EXPECT_TRUE(info.exists(Query::byId("GroupInfoMember-" + std::to_string(carol))));

    // Bob leaves from his own page.
    waitFor(info, [&] { return findConversation(*b.store, id) != nullptr; }, "the group in Bob's list");
    // Bob's page is built from the row in his own store. The wait above is there because
    // findConversation gives null until that row has arrived.
    auto& bobInfo = open(b, *findConversation(*b.store, id));
    ASSERT_TRUE(bobInfo.tap(Query::byId("GroupInfoLeave")));
    auto bobIsMember = [&] {
        const auto members = w.world.conversation(id)->members;
        return std::find(members.begin(), members.end(), bob) != members.end();
    };
    waitFor(bobInfo, [&] { return !bobIsMember(); }, "Bob off the server's members");
    // Both outcomes count as done: the store may list the group as left, or may have dropped its
    // row.
    waitFor(bobInfo, [&] { return b.store->leftGroupIDs().contains(id) || !findConversation(*b.store, id); }, "Bob's page after the answer");

    // Carol is no owner: the server refuses her dissolving it, and her chat says why rather than
    // asking her to try again.
    auto lastNotice = [](const ConversationStore& store, std::int64_t conversation) {
        const auto shown = store.visibleMessages(conversation);
        return shown.empty() ? std::string() : shown.back().text;
    };
    auto& carolInfo = open(c, *findConversation(*c.store, id));
    ASSERT_TRUE(carolInfo.tap(Query::byId("GroupInfoDissolve")));
    // The text says that dissolving failed because only the owner may do it. An exact match tells
    // this refusal from a general failure notice.
    waitFor(carolInfo, [&] { return lastNotice(*c.store, id) == "解散群聊失败：只有群主可以解散群聊。"; }, "the refusal on Carol's phone");
    EXPECT_TRUE(w.world.conversation(id));

    ASSERT_TRUE(info.tap(Query::byId("GroupInfoDissolve")));
    waitFor(info, [&] { return findConversation(*a.store, id) == nullptr; }, "the group gone from Alice's list");
    EXPECT_FALSE(w.world.conversation(id));
    waitFor(info, [&] { return findConversation(*c.store, id) == nullptr; }, "the group gone from Carol's list");

    // The owner leaves a group others remain in: the server hands it to the earliest of them,
    // whose phone shows them as its owner.
    auto second = run(a.store->createGroupOnServer("交接", {participant(bob, "Bob"), participant(carol, "Carol")}));
    ASSERT_TRUE(second);
    auto& secondInfo = open(a, *second);
    ASSERT_TRUE(secondInfo.tap(Query::byId("GroupInfoLeave")));
    waitFor(secondInfo, [&] { return a.store->leftGroupIDs().contains(second->id) || !findConversation(*a.store, second->id); },
            "Alice's leaving taken");
    // rfind with position 0 tests for a prefix: it gives 0 when the notice starts with the
    // leave-failed text and npos otherwise. An empty notice gives npos too and passes.
    EXPECT_NE(lastNotice(*a.store, second->id).rfind("退出群聊失败", 0), 0u);
    // Bob stands before Carol in the list the group was created with, which makes him the earliest
    // remaining member.
    EXPECT_EQ(w.world.groupOwner(second->id), bob);
    waitFor(secondInfo, [&] {
        auto it = b.store->groupMembers().find(second->id);
        return it != b.store->groupMembers().end() && it->second.size() == 2 && it->second[0].id == bob && it->second[0].isOwner;
    }, "Bob as the owner on his phone");
}

// A member's header counts the people the server has in the group, as it changes.
TEST_F(ConversationInfoWorld, AMembersCountFollowsTheServersMembership) {
    a = signIn(alice);
    b = signIn(bob);
    auto group = run(a.store->createGroupOnServer("人数", {participant(bob, "Bob"), participant(dave, "Dave")}));
    ASSERT_TRUE(group);
    const std::int64_t id = group->id;
    auto& bobInfo = open(b, *group);
    // A missing row gives -1, which no expected count equals, so a wait cannot pass before the
    // group has reached Bob.
    auto bobCount = [&] {
        const auto* row = findConversation(*b.store, id);
        return row ? row->memberCount : -1;
    };
    waitFor(bobInfo, [&] { return bobCount() == 3; }, "three members on Bob's side");

    run(a.store->inviteMembersOnServer({participant(carol, "Carol")}, id));
    waitFor(bobInfo, [&] { return bobCount() == 4; }, "Carol counted on Bob's side");
    // A message's own update of the row leaves the count alone.
    b.store->openConversation(id);
    run(a.store->sendText("人齐了", id));
    waitFor(bobInfo, [&] {
        for (const auto& m : b.store->messages())
            if (m.conversationID == id && m.text == "人齐了") return true;
        return false;
    }, "the message on Bob's side");
    // Checked after the message has arrived, so a count overwritten by the message's update of the
    // row would show here.
    EXPECT_EQ(bobCount(), 4);

    // Carol was invited while signed out. Her store must hold the group before she can leave it,
    // hence the wait; her leaving takes the count from 4 back to 3.
    c = signIn(carol);
    waitFor(bobInfo, [&] { return findConversation(*c.store, id) != nullptr; }, "the group in Carol's list");
    run(c.store->leaveGroup(id));
    waitFor(bobInfo, [&] { return bobCount() == 3; }, "Carol gone from Bob's count");
}

// Someone who did not make the group sees its members, from the server, also after a restart;
// an invite from that phone adds to them.
TEST_F(ConversationInfoWorld, AMemberWhoDidNotMakeTheGroupSeesItsMembers) {
    a = signIn(alice);
    auto group = run(a.store->createGroupOnServer("外来", {participant(bob, "Bob"), participant(dave, "Dave")}));
    ASSERT_TRUE(group);
    const std::int64_t id = group->id;
    auto memberIDs = [](const ConversationStore& store, std::int64_t conversation) {
        std::vector<std::int64_t> ids;
        if (auto it = store.groupMembers().find(conversation); it != store.groupMembers().end())
            for (const auto& m : it->second) ids.push_back(m.id);
        return ids;
    };
    // Order is part of the check: the creator first, then the others as they were named at
    // creation.
    const std::vector<std::int64_t> everyone{alice, bob, dave};

    for (int launch = 0; launch < 2; ++launch) {
        b = signIn(bob);
        ASSERT_NE(findConversation(*b.store, id), nullptr);
        auto& info = open(b, *findConversation(*b.store, id));
        waitFor(info, [&] { return info.exists(Query::byId("GroupInfoMember-" + std::to_string(dave))); }, "the members on Bob's page");
        EXPECT_EQ(memberIDs(*b.store, id), everyone) << "the server's members on Bob's phone";
        EXPECT_TRUE(b.store->groupMembers().at(id)[0].isOwner) << "Alice made it";
        EXPECT_EQ(b.store->groupMembers().at(id)[0].nickname, "Alice");
        EXPECT_EQ(info.valueOf(Query::byId("GroupInfoSubtitle")), "群聊 · 3 位成员");
        EXPECT_TRUE(info.exists(Query::byId("GroupInfoMember-" + std::to_string(alice))));
        ASSERT_TRUE(info.tap(Query::byId("GroupInfoMembersLink")));
        waitFor(info, [&] { return info.exists(Query::byId("GroupMember-" + std::to_string(dave))); }, "the members page");
        EXPECT_TRUE(info.exists(Query::byId("GroupMemberBadge-" + std::to_string(alice))));
        // Closing the page first keeps it from outliving the sign-out, as in TearDown; info must
        // not be used past this point.
        hosts.clear();
        signOut({&b});
    }

    b = signIn(bob);
    auto& again = open(b, *findConversation(*b.store, id));
    // Waiting for the full list before the invite fixes the starting point, so the check below
    // shows that Carol is added at the end and nobody is lost.
    waitFor(again, [&] { return memberIDs(*b.store, id) == everyone; }, "the members again");
    run(b.store->inviteMembersOnServer({participant(carol, "Carol")}, id));
    EXPECT_EQ(memberIDs(*b.store, id), (std::vector<std::int64_t>{alice, bob, dave, carol}));
    EXPECT_EQ(findConversation(*b.store, id)->memberCount, 4);
}

TEST_F(ConversationInfoWorld, ThePrivacyPageShowsAndChangesTheServersBlockList) {
    // The block is set on the server before Alice signs in, so her phone has to fetch it.
    w.world.block(alice, dave);
    a = signIn(alice);
    b = signIn(bob);
    const auto daveChat = run(a.store->createDirectChatOnServerOrThrow(participant(dave, "Dave")));
    auto& daveInfo = open(a, daveChat);
    ASSERT_TRUE(daveInfo.tap(Query::byId("DirectChatInfoPrivacy")));
    waitFor(daveInfo, [&] { return a.store->blockedContactIDs().contains(dave); }, "the server's block list");
    daveInfo.settle();
    EXPECT_TRUE(daveInfo.exists(Query::bySymbol("checkmark.circle.fill"))) << "the block row is on";

    const auto chat = run(a.store->createDirectChatOnServerOrThrow(participant(bob, "Bob")));
    auto& info = open(a, chat);
    ASSERT_TRUE(info.tap(Query::byId("DirectChatInfoPrivacy")));
    ASSERT_TRUE(info.tap(Query::byId("ChatPrivacyBlock")));
    waitFor(info, [&] { return w.world.isBlocked(alice, bob); }, "the block on the server");
    waitFor(info, [&] { return a.store->blockedContactIDs().contains(bob); }, "the mark");

    // Bob's next message is refused by the server.
    waitFor(info, [&] { return b.store->directConversation(alice).has_value(); }, "the chat on Bob's side");
    const auto bobChat = b.store->directConversation(alice)->id;
    run(b.store->sendText("还在吗", bobChat));
    waitFor(info, [&] {
        for (const auto& m : b.store->messages())
            if (m.text == "还在吗") return m.status == MessageStatus::failed;
        return false;
    }, "Bob's refused message");

    ASSERT_TRUE(info.tap(Query::byId("ChatPrivacyBlock")));
    waitFor(info, [&] { return !a.store->blockedContactIDs().contains(bob); }, "the mark cleared on the server's answer");
    // No wait is needed: the mark clears on the server's answer, by which time the server has
    // lifted the block.
    EXPECT_FALSE(w.world.isBlocked(alice, bob));
}

TEST_F(ConversationInfoWorld, AForwardedTextReachesTheGroupsMembersAndIsSentOnTheServersAnswer) {
    a = signIn(alice);
    b = signIn(bob);
    c = signIn(carol);
    auto group = run(a.store->createGroupOnServer("转发组", {participant(bob, "Bob"), participant(carol, "Carol")}));
    ASSERT_TRUE(group);
    const auto bobChat = run(b.store->createDirectChatOnServerOrThrow(participant(alice, "Alice")));
    run(b.store->sendText("看这个", bobChat.id));

    // Alice's group page serves to keep things running during the waits below; none of them looks
    // at the page itself.
    auto& any = open(a, *group);
    waitFor(any, [&] { return findConversation(*a.store, bobChat.id) != nullptr; }, "Bob's chat in Alice's list");
    a.store->openConversation(bobChat.id);  // Alice opens the chat, as the sheet is opened from it
    const ChatMessage* received = nullptr;
    waitFor(any, [&] {
        for (const auto& m : a.store->messages())
            if (m.text == "看这个" && m.owner == MessageOwner::other) received = &m;
        return received != nullptr;
    }, "Bob's text on Alice's side");
    // received points at an element of the store's messages. The copy stays valid when forwarding
    // adds to them.
    const ChatMessage source = *received;
    waitFor(any, [&] { return findConversation(*c.store, group->id) != nullptr; }, "the group in Carol's list");
    c.store->openConversation(group->id);
    // The call is not run to its end here, so the two waits below follow it to Carol's phone and
    // to the server's answer.
    a.store->forwardMessage(source, group->id);
    waitFor(any, [&] {
        for (const auto& m : c.store->messages())
            if (m.conversationID == group->id && m.text == "看这个" && m.owner == MessageOwner::other) return true;
        return false;
    }, "the forward in Carol's copy of the group");
    // Bob's original has the same text in another chat, so the conversation id is what picks out
    // the forward. The first match decides: it must have become sent.
    waitFor(any, [&] {
        for (const auto& m : a.store->messages())
            if (m.conversationID == group->id && m.text == "看这个") return m.status == MessageStatus::sent;
        return false;
    }, "the forward sent on the server's answer");
}

} // namespace
} // namespace zuno

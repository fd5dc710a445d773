/*
 * Runs the contacts screen headlessly against a fake server world and checks its lists, search,
 * chat starts and friend requests. A test signs a user in, mounts the screen through `open()`,
 * taps or types by identifier and then waits, because answers come back asynchronously. Results
 * are read from three sides: the view tree, the screen's own path and stores, and the requests the
 * fake server received. The screen and the test hold the same conversation store, so a chat
 * started on screen can be checked in the store directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/App/ContactsScreen.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Me/MeStore.hpp"
#include "tests/app/Shell/ShellFixture.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

class ContactsScreenTest : public shell_test::ShellFixture {
protected:
    // Declared before the screen, whose initializer takes it; members are built in declaration
    // order.
    std::shared_ptr<ConversationStore> store = std::make_shared<ConversationStore>();
    std::shared_ptr<ContactsScreen> screen = std::make_shared<ContactsScreen>(store);

    // Mounts the screen and waits for the loading marker to go. The wait is an EXPECT, so a
    // timeout is recorded as a failure but the host is still returned and the test runs on.
    std::unique_ptr<TestHost> open(std::shared_ptr<ZunoSession> session) {
        auto t = mount(screen, session);
        EXPECT_TRUE(waitFor(*t, [&] { return !t->exists(Query::byId("ContactsLoading")); }));
        return t;
    }
    std::string id(std::int64_t v) { return std::to_string(v); }
};

TEST_F(ContactsScreenTest, ListsTheServersFriendsWithTheirBadgesAndTheRequestCount) {
    // Erin has a pending request but no friendship, so she must count towards the badge and stay
    // out of the lists below.
    w.world.requestFriend(w.addUser("erin", "Erin"), alice, "hi", 2);
    auto t = open(test::signIn(w, alice));
    // A section is read as one flat list of its visible texts: the index letter, then name,
    // handle, remark and button for a row. Carol's remark 大学同学 stands where Bob has 已添加. Dave was
    // added with an empty name, so he is listed as 用户 plus his id and filed under 用.
    EXPECT_EQ(sectionTexts(*t, "全部联系人"),
              (std::vector<std::string>{"B", "Bob", "user_" + id(bob), "已添加", "开始聊天",
                                        "C", "Carol", "user_" + id(carol), "大学同学", "开始聊天",
                                        "用", "用户 " + id(dave), "user_" + id(dave), "已添加", "开始聊天"}));
    EXPECT_EQ(sectionTexts(*t, "星标联系人"),
              (std::vector<std::string>{"B", "Bob", "星标", "最近聊过", "开始聊天", "C", "Carol", "星标", "最近聊过", "开始聊天"}));
    // `open()` waits for the loading marker alone, so the request count gets its own wait before
    // the badge is looked for.
    ASSERT_TRUE(waitFor(*t, [&] { return *screen->meStore()->pendingFriendRequestCount == 1; }));
    t->settle();
    auto& newFriends = t->get(Query::byId("ContactsNewFriends"));
    bool badge = false;
    // A `std::function` captured by reference, because the lambda has to call itself by name. It
    // looks for a text that is exactly "1" at whatever depth the badge is drawn.
    std::function<void(const Node&)> walk = [&](const Node& n) {
        if (n.kind == Kind::text && n.text == "1") badge = true;
        for (auto& c : n.children) walk(*c);
    };
    walk(newFriends);
    EXPECT_TRUE(badge) << "the badge of 新的朋友\n" << t->dump();
    // The fixture made this store without a user or client, so both must have come from the screen
    // when it was shown with the session.
    EXPECT_EQ(store->currentUserID(), alice) << "the shared store is wired to the session";
    EXPECT_TRUE(store->zunoClient());
}

TEST_F(ContactsScreenTest, TheSearchFieldFiltersBothSections) {
    auto t = open(test::signIn(w, alice));
    // Blanks around the word and its upper case are both ignored: " CAR " still finds Carol.
    ASSERT_TRUE(t->type(Query::byId("ContactsSearchField"), " CAR "));
    EXPECT_EQ(sectionTexts(*t, "全部联系人"), (std::vector<std::string>{"C", "Carol", "user_" + id(carol), "大学同学", "开始聊天"}));
    // The five texts of one starred row with its letter: C, Carol, 星标, 最近聊过, 开始聊天.
    EXPECT_EQ(sectionTexts(*t, "星标联系人").size(), 5u);
    // Part of Carol's remark 大学同学, which would match if remarks were searched.
    ASSERT_TRUE(t->type(Query::byId("ContactsSearchField"), "同学"));
    EXPECT_EQ(sectionTexts(*t, "全部联系人"), std::vector<std::string>{"暂无联系人"}) << "remarks are not searched";
    // Index 0 is the section letter, so index 1 is the first friend's name.
    ASSERT_TRUE(t->type(Query::byId("ContactsSearchField"), id(bob)));
    EXPECT_EQ(sectionTexts(*t, "全部联系人").at(1), "Bob") << "digits find the handle";
}

TEST_F(ContactsScreenTest, StartingAChatOpensItOnTheTabsOwnStack) {
    auto t = open(test::signIn(w, alice));
    const auto button = Query::byId("ContactStartChat-" + id(bob));
    ASSERT_TRUE(t->tap(button));
    // The tap returns before the path is filled, so wait for it; the size check then guards the
    // `[0]` below.
    ASSERT_TRUE(waitFor(*t, [&] { return !screen->navigationPath().empty(); }));
    ASSERT_EQ(screen->navigationPath().size(), 1u);
    const auto conversationID = screen->navigationPath()[0];
    EXPECT_EQ(w.world.directConversation(alice, bob), conversationID);
    EXPECT_EQ(t->valueOf(Query::byId("ChatTitle")), "Bob");
    EXPECT_EQ(store->conversations().front().id, conversationID) << "the new chat is at the top of the shared store";
    EXPECT_EQ(calls("conv", "create_dm"), 1);

    ASSERT_TRUE(t->tap(Query::byId("ChatBackButton")));
    // The path has to be empty here for the next wait to mean anything: a leftover entry would
    // satisfy it at once.
    EXPECT_TRUE(screen->navigationPath().empty());
    // The store now has the chat: a second start finds it without the server.
    ASSERT_TRUE(t->tap(button));
    ASSERT_TRUE(waitFor(*t, [&] { return !screen->navigationPath().empty(); }));
    EXPECT_EQ(screen->navigationPath(), std::vector<std::int64_t>{conversationID});
    // The count covers the whole test, so 1 means that the second start sent no request.
    EXPECT_EQ(calls("conv", "create_dm"), 1);
}

TEST_F(ContactsScreenTest, OneStartAtATime) {
    auto t = open(test::signIn(w, alice));
    // Both taps land before the first start gets an answer.
    auto& host = t->host();
    ASSERT_TRUE(host.tap(&t->get(Query::byId("ContactStartChat-" + id(bob)))));
    // Draws the disabled state into the tree without waiting for the answer, so the next tap meets
    // the row as a user would see it.
    host.render();
    EXPECT_FALSE(host.tap(&t->get(Query::byId("ContactStartChat-" + id(bob))))) << "the starting row is disabled";
    // Carol's row may or may not take the tap, so its result is not checked. What matters is that
    // one request goes out and one chat opens.
    host.tap(&t->get(Query::byId("ContactStartChat-" + id(carol))));
    ASSERT_TRUE(waitFor(*t, [&] { return !screen->navigationPath().empty(); }));
    // Gives a wrongly started second chat time to show up before the counts are read.
    t->settle();
    EXPECT_EQ(calls("conv", "create_dm"), 1);
    EXPECT_EQ(screen->navigationPath().size(), 1u);
    EXPECT_FALSE(t->exists(Query::byId("ContactsStartChatError")));
}

TEST_F(ContactsScreenTest, WithoutAClientItSaysSoAndSendsNothing) {
    auto t = open(test::signedOutSession(w));
    EXPECT_EQ(sectionTexts(*t, "全部联系人"), std::vector<std::string>{"好友服务未连接"});
    // With no client the list holds just the message and no row to tap, so the start is called
    // directly with a hand-made profile.
    screen->startChat(FriendProfile(bob, "Bob", "user_2", "", ""));
    t->settle();
    EXPECT_EQ(t->valueOf(Query::byId("ContactsStartChatError")), "创建会话失败：单聊服务未连接");
    EXPECT_TRUE(screen->navigationPath().empty());
    EXPECT_EQ(calls("conv", "create_dm"), 0);
}

TEST_F(ContactsScreenTest, AFailedStartShowsWhyAndTheNextStartClearsIt) {
    auto t = open(test::signIn(w, alice));
    // Replaces the handler of this one action; the friends list has already loaded through the
    // normal routes.
    w.server.handle("conv", "create_dm", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    ASSERT_TRUE(t->tap(Query::byId("ContactStartChat-" + id(bob))));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("ContactsStartChatError")); }));
    // `rfind` from position 0 tests for a prefix, leaving the wording of the reason after it open.
    EXPECT_EQ(t->valueOf(Query::byId("ContactsStartChatError")).rfind("创建会话失败：", 0), 0u);
    EXPECT_TRUE(t->exists(Query::byText("开始聊天"))) << "no row stays marked";
    // Installs the normal routes again over the failing handler, so the retry can succeed.
    fake::installFakeApiRoutes(w.server, w.world);
    ASSERT_TRUE(t->tap(Query::byId("ContactStartChat-" + id(bob))));
    // Checked ahead of the wait for the new chat: the old message must be gone without that wait.
    EXPECT_FALSE(t->exists(Query::byId("ContactsStartChatError")));
    ASSERT_TRUE(waitFor(*t, [&] { return !screen->navigationPath().empty(); }));
}

TEST_F(ContactsScreenTest, NewFriendsAcceptsARequestAndTheFriendIsListed) {
    const auto erin = w.addUser("erin", "Erin");
    w.world.requestFriend(erin, alice, "我是 Erin", 1);
    auto t = open(test::signIn(w, alice));
    ASSERT_TRUE(waitFor(*t, [&] { return *screen->meStore()->pendingFriendRequestCount == 1; }));
    ASSERT_TRUE(t->tap(Query::byId("ContactsNewFriends")));
    ASSERT_TRUE(t->exists(Query::byId("FriendRequestsScreen")));
    // The path holds conversation ids, so the requests screen is shown without an entry on it.
    EXPECT_TRUE(screen->navigationPath().empty()) << "not a chat on the path";
    t->settle();
    ASSERT_EQ(screen->meStore()->friendRequests->size(), 1u) << "loads are not cut short by the push";
    // The server world hands out the request id, and the accept button's identifier is built from
    // it.
    const auto requestID = screen->meStore()->friendRequests->at(0).id;
    ASSERT_TRUE(t->tap(Query::byId("FriendRequestAccept-" + std::to_string(requestID))));
    // Two waits in the order things happen: first the friendship exists on the server, then the
    // client's pending count drops to 0.
    ASSERT_TRUE(waitFor(*t, [&] { return w.world.isFriendOf(alice, erin); }));
    ASSERT_TRUE(waitFor(*t, [&] { return *screen->meStore()->pendingFriendRequestCount == 0; }));
    EXPECT_TRUE(w.world.isFriendOf(alice, erin));
    ASSERT_TRUE(t->goBack());
    // The contacts list reloads when the user changes or the tab reappears; here, reload by hand.
    test::runTask(screen->loadFriends());
    t->settle();
    EXPECT_TRUE(t->exists(Query::byText("Erin")));
}

} // namespace

/*
 * Drives the new-chat sheet the way a person does, through the mounted conversation list, and
 * compares what is drawn with what the store and the fake world hold. The tests that start at
 * `openList` mount the list for Alice and wait out the first load; a flow's sheet is then opened
 * and worked by element ids. The list and the checks share one store, so a chat made by the sheet
 * is looked for there. Server work is asynchronous, which is why most steps end in `waitFor`
 * before anything is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ConversationListView.hpp"
#include "app/Conversation/List/NewChatRules.hpp"
#include "app/Conversation/List/NewChatSheet.hpp"
#include "platform/ui/PlatformServices.hpp"
#include "tests/app/Shell/ShellFixture.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// Alice's messages tab on the fake world, signed in, with Bob, Carol and Dave as friends.
class NewChatTest : public shell_test::ShellFixture {
protected:
    // Declaration order matters: the list's initializer reads `store`, so `store` must come first.
    // Members are destroyed in reverse, so the host goes before the fixture lets go of the list
    // and the store.
    std::shared_ptr<ConversationStore> store = std::make_shared<ConversationStore>();
    std::shared_ptr<ConversationListView> list = std::make_shared<ConversationListView>(store);
    std::unique_ptr<TestHost> t;

    void openList() {
        t = mount(list, test::signIn(w, alice));
        // The first load has finished, so no late answer replaces what the test creates.
        ASSERT_TRUE(waitFor(*t, [&] {
            // Both halves are needed: a store that has no client yet may also be in a state other
            // than Syncing, and would pass as loaded.
            return store->zunoClient() != nullptr && !store->connectionState().is<ChatConnectionState::Syncing>();
        })) << t->dump();
        // `openSheet` taps inside this block, so it works only while Alice has no conversations.
        ASSERT_TRUE(t->exists(Query::byId("ConversationEmptyActions")));
    }
    // Returns a reference, so it has to use EXPECT: gtest's ASSERT macros need a function
    // returning void. The 3 stands for Bob, Carol and Dave; a user added by a test without being
    // made a friend does not change it. Waiting for them means the contact rows have their data
    // before `tapContact` looks for one.
    NewChatSheet& openSheet(const std::string& flow) {
        EXPECT_TRUE(t->tap(Query::byId("ConversationEmptyAction-" + flow)));
        // Every flow loads the friends; the pickers show them.
        EXPECT_TRUE(waitFor(*t, [&] { return sheet(flow).contacts().size() == 3; })) << t->dump();
        return sheet(flow);
    }
    // Finds the sheet through the drawn node that it owns, so the sheet must be on screen. The
    // locked pointer is gone when this returns: the reference does not keep the sheet alive and is
    // good only while the sheet stays open.
    NewChatSheet& sheet(const std::string& flow) {
        return *std::dynamic_pointer_cast<NewChatSheet>(t->get(Query::byId("NewChatSheet-" + flow)).owner.lock());
    }
    void tapContact(std::int64_t id) { ASSERT_TRUE(t->tap(Query::byId("NewChatContact-" + std::to_string(id)))); }
    bool sheetOpen() const { return list->newChatFlow().has_value(); }
    // Gives the first conversation of that kind, or null when there is none. The pointer leads
    // into the store's own list, so read it before anything changes that list.
    const ConversationSummary* find(ConversationKind kind) const {
        for (const auto& c : store->conversations())
            if (c.kind == kind) return &c;
        return nullptr;
    }
};

} // namespace

TEST_F(NewChatTest, ADirectChatStartsWithOneTapAndTheSheetCloses) {
    openList();
    openSheet("direct");
    EXPECT_TRUE(t->get(Query::byId("NewChatConfirm")).disabled) << "nothing chosen yet";
    tapContact(bob);
    // No confirm button is tapped in this flow: choosing Bob is what creates the chat, and the
    // sheet closes once that is done.
    ASSERT_TRUE(waitFor(*t, [&] { return !sheetOpen(); }));
    auto* chat = find(ConversationKind::direct);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->peerUserID, bob);
    // The id must be the one the fake world keeps for this pair, which shows that the chat exists
    // on the server and not just in the store.
    EXPECT_EQ(chat->id, w.world.directConversation(alice, bob));
    EXPECT_TRUE(t->exists(Query::byId("ConversationRow-" + std::to_string(chat->id)))) << "the list shows it through the store";
}

TEST_F(NewChatTest, DiscussionsAndGroupsNeedANameAndTwoMembers) {
    openList();
    openSheet("group");
    // Bob and Carol already make two members, so the two spaces typed here are the one thing that
    // keeps the button disabled.
    ASSERT_TRUE(t->type(Query::byId("NewChatTitleField"), "  "));
    tapContact(bob);
    tapContact(carol);
    EXPECT_TRUE(t->get(Query::byId("NewChatConfirm")).disabled) << "a blank name";
    ASSERT_TRUE(t->type(Query::byId("NewChatTitleField"), "周末爬山"));
    // Now the name is good and the member count is tested: taking Carol out leaves Bob alone, one
    // short, and Dave then brings the count back to two.
    tapContact(carol);
    EXPECT_TRUE(t->get(Query::byId("NewChatConfirm")).disabled) << "a second tap took Carol out again";
    tapContact(dave);
    ASSERT_TRUE(t->tap(Query::byId("NewChatConfirm")));
    ASSERT_TRUE(waitFor(*t, [&] { return !sheetOpen(); }));
    auto* group = find(ConversationKind::group);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title, "周末爬山");
    EXPECT_EQ(calls("group", "create"), 1);

    // The list is no longer empty: the top bar's menu starts the next one.
    ASSERT_FALSE(t->exists(Query::byId("ConversationEmptyActions")));
    ASSERT_TRUE(t->choose(Query::byId("ConversationNewChatMenu"), "发起多人聊天"));
    // `openSheet` cannot serve here, as the empty-list actions it taps are gone. Waiting for Bob's
    // row covers both the sheet opening and the friends loading.
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("NewChatContact-" + std::to_string(bob))); }));
    tapContact(bob);
    tapContact(carol);
    ASSERT_TRUE(t->tap(Query::byId("NewChatConfirm")));
    ASSERT_TRUE(waitFor(*t, [&] { return !sheetOpen(); }));
    // Made on the server like a group, so the server's list (and every reload of it) keeps it.
    ASSERT_TRUE(waitFor(*t, [&] { return calls("group", "create") == 2; }));
    // Looked up by title because the group made above is in the same list. No name was typed in
    // this round, so the title has to be the suggested one.
    const ConversationSummary* discussion = nullptr;
    for (const auto& c : store->conversations())
        if (c.title == "今晚吃什么") discussion = &c;
    ASSERT_NE(discussion, nullptr) << "the suggested name";
    const auto onServer = w.world.conversation(discussion->id);
    ASSERT_TRUE(onServer);
    auto members = onServer->members;
    // Both sides are sorted, so the order of members does not matter. Two people were tapped, yet
    // three are expected: Alice belongs to the chat as its creator.
    std::sort(members.begin(), members.end());
    std::vector<std::int64_t> expected{alice, bob, carol};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(members, expected);
    EXPECT_EQ(discussion->memberCount, 3);
    // Every id must occur exactly once. A chat added when it was created and added again from the
    // server's list would be counted twice here.
    for (const auto& c : store->conversations())
        EXPECT_EQ(std::count_if(store->conversations().begin(), store->conversations().end(),
                                [&](const ConversationSummary& other) { return other.id == c.id; }),
                  1)
            << "conversation " << c.id << " listed more than once";
}

TEST_F(NewChatTest, FindingAUserAndAskingThemOnce) {
    // Erin is a user but not a friend, so `openSheet` still sees three contacts.
    const auto erin = w.addUser("erin", "Erin");
    openList();
    openSheet("addFriend");
    EXPECT_TRUE(t->get(Query::byId("NewChatSearchButton")).disabled) << "a blank query";
    // The spaces around the name must not spoil the search: Erin's card has to appear all the
    // same.
    ASSERT_TRUE(t->type(Query::byId("NewChatSearchField"), "  erin "));
    ASSERT_TRUE(t->tap(Query::byId("NewChatSearchButton")));
    const auto card = Query::byId("FriendCandidate-" + std::to_string(erin));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(card); })) << t->dump();
    ASSERT_TRUE(t->tap(Query::byText("申请添加")));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText("已发送")); }));
    EXPECT_EQ(calls("friend", "request"), 1);
    EXPECT_FALSE(t->tap(Query::byText("已发送"))) << "a marked card cannot ask again";
    // A sent request is also reported as a message in the system conversation. The emptiness check
    // has to stop the test, because `back()` on an empty vector is undefined.
    const auto notices = store->visibleMessages(ConversationStore::systemConversationID);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().text, "好友申请已发送");
}

// Someone who accepts while the add-friend sheet shows joins its friends without the sheet being
// opened again, read again once per interval.
TEST_F(NewChatTest, AFriendWhoAcceptsWhileTheAddFriendSheetShowsIsListed) {
    using namespace std::chrono_literals;
    const auto erin = w.addUser("erin", "Erin");
    // The list is replaced before mounting so that the short interval applies. The usual helpers
    // do not fit: `openList` signs Alice in, and `openSheet` waits for three friends while Erin
    // starts with none.
    list = std::make_shared<ConversationListView>(store, ConversationListOptions{.friendRefreshInterval = 2s});
    t = mount(list, test::signIn(w, erin));
    ASSERT_TRUE(waitFor(*t, [&] {
        return store->zunoClient() != nullptr && !store->connectionState().is<ChatConnectionState::Syncing>();
    })) << t->dump();
    ASSERT_TRUE(t->tap(Query::byId("ConversationEmptyAction-addFriend")));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText("暂无好友")); })) << t->dump();

    // The friendship is made directly in the world, so nothing done in the app announces it. The
    // count of reads is taken after the sheet's first load; one second later it must be unchanged,
    // and the next second completes the two-second interval.
    w.world.makeFriends(erin, bob);
    const auto reads = calls("friend", "list");
    t->advance(1s);
    t->settle();
    EXPECT_EQ(calls("friend", "list"), reads) << "nothing is asked before the interval";
    t->advance(1s);
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("NewChatContact-" + std::to_string(bob))); })) << t->dump();
    EXPECT_FALSE(t->exists(Query::byText("暂无好友")));
    EXPECT_EQ(sheet("addFriend").contacts().size(), 1u);
}

TEST_F(NewChatTest, ScannedCodesAreReadOnceAndAUserCodeOffersARequest) {
    const auto erin = w.addUser("erin", "Erin");
    openList();
    // This local hides the fixture's `sheet()` method for the rest of the test. The reference
    // stays good because the sheet is left open throughout.
    auto& sheet = openSheet("scan");
    struct Case {
        std::string payload;
        const char* state;
        std::optional<std::string> error;
    };
    // The order counts: the accepted code comes last, so the preview read after the loop is
    // Erin's, and its empty error shows that the earlier failures were cleared. Her payload has
    // outer spaces and a newline, which must be ignored. The upper-case address names a user too,
    // but is refused because the case does not match.
    const Case table[] = {
        {"zunora://user/" + std::to_string(alice), "不能添加自己", "invalid_friend_target"},
        {"zunora://user/abc", "二维码格式不支持", "invalid_friend_target"},
        {"zunora://group/5", "已识别群二维码", "群二维码入口暂未接入服务端"},
        {"https://example.com", "已识别二维码", "该二维码不是好友添加码"},
        {"ZUNORA://USER/1", "二维码格式不支持", "无法识别为 Zunora 二维码"},
        {"  zunora://user/" + std::to_string(erin) + "?id=user_" + std::to_string(erin) + "\n", "已识别好友码", std::nullopt},
    };
    for (const auto& c : table) {
        // The handler is called directly, so the cases need no camera.
        test::runTask(sheet.handleScannedCode(c.payload));
        t->settle();
        EXPECT_EQ(sheet.scanState(), c.state) << c.payload;
        EXPECT_EQ(sheet.newChatError(), c.error) << c.payload;
    }
    ASSERT_TRUE(sheet.scanPreview());
    EXPECT_EQ(sheet.scanPreview()->userID, erin);
    // Counted after the first scan, so one more lookup would show. The text below lacks the outer
    // spaces and newline of the table's entry and must still pass as the same code.
    const auto lookups = calls("user", "profile");
    test::runTask(sheet.handleScannedCode("zunora://user/" + std::to_string(erin) + "?id=user_" + std::to_string(erin)));
    EXPECT_EQ(calls("user", "profile"), lookups) << "the same code is looked up once";
    ASSERT_TRUE(t->tap(Query::byText("申请添加")));
    ASSERT_TRUE(waitFor(*t, [&] { return sheet.sentFriendRequestUserIDs().count(erin) > 0; }));
}

TEST_F(NewChatTest, TheInviteFlowCopiesItsLink) {
    openList();
    // The pasteboard is shared beyond this test, so it is emptied first; otherwise a link left
    // there earlier could satisfy the last check.
    Pasteboard::general().setString("");
    ASSERT_TRUE(t->tap(Query::byId("ConversationEmptyAction-invite")));
    EXPECT_EQ(t->valueOf(Query::byId("NewChatInviteLink")), std::string(newChat::inviteAddress));
    ASSERT_TRUE(t->tap(Query::byId("NewChatCopyInvite")));
    EXPECT_EQ(Pasteboard::general().string(), newChat::inviteAddress);
}

/*
 * Drives the friend list, friend requests, block list and tag pages headlessly against a fake
 * world and server. The fixture signs Alice in and loads the shared store before a test body
 * starts, so what a test then adds to the world reaches the store only through a later load, and
 * waitFor polls for the result. Checks look at both ends: the texts and buttons a page shows, and
 * the world's or store's state behind them. Failures come from replacing one server handler, which
 * stays replaced for the rest of the test, so successful calls to the same handler have to come
 * first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/Me/BlacklistScreen.hpp"
#include "app/Me/FriendListScreen.hpp"
#include "app/Me/FriendRequestsScreen.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Me/TagManagementScreen.hpp"
#include "tests/app/MeViews/MeViewsFixture.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

class FriendScreens : public me_test::SignedInMeFixture {
protected:
    std::string id(std::int64_t v) { return std::to_string(v); }
    // Collects names in tree order from nodes whose id starts with "Friend-"; the hyphen keeps out
    // ids such as FriendSearchField or FriendRequest-7. A row's first text is the letter on its
    // avatar tile, so the name sits at index 1, as in "C | Carol | ...". A matching node with
    // fewer than two texts makes at() throw.
    std::vector<std::string> friendNames(TestHost& t) {
        std::vector<std::string> out;
        for (auto* n : t.findAll(Query{}))
            if (n->accessibilityId.view().starts_with("Friend-")) out.push_back(textsIn(*n).at(1));
        return out;
    }
};

TEST_F(FriendScreens, TheSearchFiltersByNicknameAndTheRequestsLinkCarriesItsBadge) {
    auto t = mountTall(std::make_shared<FriendListScreen>(store), session);
    // Dave has no nickname, so his row falls back to "用户 " and his id. The checks below rely on
    // this to tell a stored nickname from a displayed name.
    EXPECT_EQ(friendNames(*t), (std::vector<std::string>{"Bob", "Carol", "用户 " + id(dave)}));
    EXPECT_EQ(textOf(*t, "Friend-" + id(carol)), "C | Carol | user_" + id(carol) + " 大学同学");
    EXPECT_FALSE(t->exists(Query::byId("FriendRequestsBadge")));

    struct Case {
        std::string query;
        std::vector<std::string> names;
    };
    // One mounted page takes the queries in turn, so each typed text has to replace the one
    // before. "CAR" finds Carol whatever the case, while "同学" and "user_" find nobody although
    // both stand in Carol's row, because remark and handle are not searched. "o" finds Bob and
    // Carol, and the final empty query brings back the full list. The empty-list notice must show
    // exactly when no name is left.
    for (const auto& c : std::vector<Case>{{"CAR", {"Carol"}}, {"同学", {}}, {"user_", {}}, {"o", {"Bob", "Carol"}}, {"", {"Bob", "Carol", "用户 " + id(dave)}}}) {
        ASSERT_TRUE(t->type(Query::byId("FriendSearchField"), c.query));
        EXPECT_EQ(friendNames(*t), c.names) << c.query;
        EXPECT_EQ(t->exists(Query::byId("FriendListEmpty")), c.names.empty()) << c.query;
    }

    // These requests reach the world after the store was loaded, so the badge needs a newly opened
    // page and a wait for its load. The page mounted above is left alone.
    for (int i = 0; i < 2; ++i) w.world.requestFriend(w.addUser("p" + std::to_string(i), "P"), alice, "", 1);
    auto again = mountTall(std::make_shared<FriendListScreen>(store), session);
    ASSERT_TRUE(waitFor(*again, [&] { return again->exists(Query::byId("FriendRequestsBadge")); }));
    EXPECT_EQ(again->valueOf(Query::byId("FriendRequestsBadge")), "2");
}

TEST_F(FriendScreens, OpeningTheListLoadsFriendsMadeSinceTheStoreLoaded) {
    // Someone accepted a request elsewhere after the store last loaded.
    const auto erin = w.addUser("erin", "Erin");
    // The friendship is made straight in the world, without going through the store, so only the
    // page's own load can bring Erin in.
    w.world.makeFriends(alice, erin);
    auto t = mountTall(std::make_shared<FriendListScreen>(store), session);
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("Friend-" + id(erin))); })) << joined(friendNames(*t));
    EXPECT_EQ(friendNames(*t), (std::vector<std::string>{"Bob", "Carol", "用户 " + id(dave), "Erin"}));
}

TEST_F(FriendScreens, DeleteAndBlockWaitForTheirConfirmation) {
    auto t = mountTall(std::make_shared<FriendListScreen>(store), session);
    // Rows are held as queries rather than nodes, so the same query can still be asked once its
    // row is gone.
    const auto bobRow = Query::byId("Friend-" + id(bob)), carolRow = Query::byId("Friend-" + id(carol));
    EXPECT_EQ(t->swipeLabels(bobRow, Edge::trailing), (std::vector<std::string>{"删除", "拉黑"}));

    // A full swipe opens only the delete dialog; dismissing it sends nothing.
    ASSERT_TRUE(t->fullSwipe(bobRow, Edge::trailing));
    EXPECT_EQ(t->alertTitle(), "删除好友");
    EXPECT_EQ(t->alertMessage(), "删除后将从好友列表移除 Bob。");
    EXPECT_EQ(t->alertButtons(), std::vector<std::string>{"删除 Bob"});
    ASSERT_TRUE(t->dismissSheet());
    EXPECT_FALSE(t->alertTitle());
    // The world is asked as well as the page: a row that is still visible would not prove that no
    // deletion was sent.
    EXPECT_TRUE(w.world.isFriendOf(alice, bob));

    ASSERT_TRUE(t->swipeAction(bobRow, "删除"));
    ASSERT_TRUE(t->alertButton("删除 Bob"));
    // The row leaves only after the server has answered, hence the wait before the world is
    // checked.
    ASSERT_TRUE(waitFor(*t, [&] { return !t->exists(bobRow); }));
    EXPECT_FALSE(w.world.isFriendOf(alice, bob));

    ASSERT_TRUE(t->swipeAction(carolRow, "拉黑"));
    EXPECT_EQ(t->alertTitle(), "加入黑名单");
    EXPECT_EQ(t->alertMessage(), "拉黑后将从好友列表移除 Carol，并限制对方继续联系你。");
    ASSERT_TRUE(t->alertButton("拉黑 Carol"));
    ASSERT_TRUE(waitFor(*t, [&] { return !t->exists(carolRow); }));
    EXPECT_TRUE(w.world.isBlocked(alice, carol));
    // Blocking also has to fill the store's own block list. One entry is right here: Carol was
    // blocked, while Bob was only deleted.
    ASSERT_EQ(store->blockedFriends->size(), 1u);

    // A refused removal keeps the row and shows the server's reason.
    w.server.handle("friend", "delete", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    const auto daveRow = Query::byId("Friend-" + id(dave));
    ASSERT_TRUE(t->swipeAction(daveRow, "删除"));
    EXPECT_EQ(t->alertButtons(), std::vector<std::string>{"删除 用户 " + id(dave)}) << "the store names a friend without a nickname";
    ASSERT_TRUE(t->alertButton("删除 用户 " + id(dave)));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("MeError")); }));
    // The 500 answer surfaces as a text built from the service, the method and the kind of
    // failure. The reject test below expects the same pattern with its own method name.
    EXPECT_EQ(t->valueOf(Query::byId("MeError")), "friend.delete.internal");
    EXPECT_TRUE(t->exists(daveRow));
}

TEST_F(FriendScreens, RequestsShowTheirSourceTimeAndGreetingAndAreAnswered) {
    const auto now = w.world.nowMs();
    struct Sent {
        std::string name;
        int source;
        std::int64_t agoMs;
        std::string hello;
    };
    // The three requests cover different row shapes. Source 2 reads as a QR code, 1 as a search,
    // and 7 has no text of its own, so it falls back to the plain "好友申请". The ages are in
    // milliseconds: 3 * 60'000 is three minutes, 2 * 3'600'000 two hours, 86'400'000 * 3 three
    // days. An empty greeting must leave no text in the row, and the empty name tests the fallback
    // to the id.
    const std::vector<Sent> sent = {{"Erin", 2, 3 * 60'000, "你好，我是 Erin"}, {"", 1, 2 * 3'600'000, ""}, {"Gus", 7, 86'400'000 * 3, ""}};
    std::vector<std::int64_t> senders;
    for (const auto& s : sent) {
        // The world stamps a request with its own clock, so the clock is turned back before each
        // one is sent. Both values are captured by copy because the lambda stays installed after
        // this pass of the loop has ended.
        w.world.nowMs = [now, s] { return now - s.agoMs; };
        senders.push_back(w.addUser("u" + std::to_string(senders.size()), s.name));
        w.world.requestFriend(senders.back(), alice, s.hello, s.source);
    }
    // Without this the world's clock would stay three days back, where the last request left it.
    w.world.nowMs = [now] { return now; };
    auto screen = std::make_shared<FriendRequestsScreen>(store);
    auto t = mountTall(screen, session);
    ASSERT_TRUE(waitFor(*t, [&] { return store->friendRequests->size() == 3; }));
    const auto rows = w.world.incomingRequests(alice);
    EXPECT_EQ(textOf(*t, "FriendRequest-" + id(rows[0].id)), "E | Erin | 通过二维码添加 | 3分钟前 | 你好，我是 Erin | 拒绝 | 通过");
    EXPECT_EQ(textOf(*t, "FriendRequest-" + id(rows[1].id)), "用 | 用户 " + id(senders[1]) + " | 通过搜索添加 | 2小时前 | 拒绝 | 通过");
    EXPECT_EQ(textOf(*t, "FriendRequest-" + id(rows[2].id)), "G | Gus | 好友申请 | 3天前 | 拒绝 | 通过");

    ASSERT_TRUE(t->tap(Query::byId("FriendRequestAccept-" + id(rows[0].id))));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("FriendActionMessage")); }));
    EXPECT_EQ(t->valueOf(Query::byId("FriendActionMessage")), "已通过好友申请");
    EXPECT_FALSE(t->exists(Query::byId("FriendRequest-" + id(rows[0].id)))) << "handled requests leave the pending list";
    // A handled row has its own id prefix. The outcome replaces both buttons, and the greeting
    // shown while the request was pending is gone.
    EXPECT_EQ(textOf(*t, "HandledFriendRequest-" + id(rows[0].id)), "E | Erin | 通过二维码添加 | 3分钟前 | 已通过")
        << "and stay in sight with how they ended";
    EXPECT_TRUE(w.world.isFriendOf(alice, senders[0]));
    // Alice starts with three friends, Bob, Carol and Dave; Erin makes four.
    EXPECT_EQ(store->friends->size(), 4u) << "the friend list was reloaded";

    // A refused reject keeps the row, its buttons enabled again, and both texts show.
    w.server.handle("friend", "reject", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    const auto reject = Query::byId("FriendRequestReject-" + id(rows[1].id));
    ASSERT_TRUE(t->tap(reject));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("MeError")); }));
    EXPECT_EQ(t->valueOf(Query::byId("MeError")), "friend.reject.internal");
    // The message from the earlier accept is still there, so a later failure adds its error
    // without clearing the last success.
    EXPECT_TRUE(t->exists(Query::byId("FriendActionMessage")));
    EXPECT_FALSE(t->get(reject).effectiveDisabled);
}

TEST_F(FriendScreens, RequestTimesMoveOnWhileThePageShowsAndOnlyTheirLabelsAreDrawnAgain) {
    const std::int64_t sentMs = 1'700'000'000'000;
    w.world.nowMs = [sentMs] { return sentMs; };
    w.world.requestFriend(w.addUser("erin", "Erin"), alice, "", 1);
    w.world.requestFriend(w.addUser("finn", "Finn"), alice, "", 1);
    // The page reads the time through a shared pointer, so the test can move the clock after the
    // page is mounted. Date takes seconds while the world counts milliseconds, hence the division;
    // the extra 2 gives the first label, "2秒钟前".
    auto now = std::make_shared<Date>(Date(sentMs / 1000.0 + 2));
    FriendRequestsScreen::Options options;
    options.now = [now] { return *now; };
    auto t = mountTall(std::make_shared<FriendRequestsScreen>(store, options), session);
    ASSERT_TRUE(waitFor(*t, [&] { return store->friendRequests->size() == 2; }));
    const auto rows = w.world.incomingRequests(alice);
    const std::string time = "FriendRequestTime-" + id(rows[0].id);
    EXPECT_EQ(t->valueOf(Query::byId(time)), "2秒钟前");
    // The node's address serves as its identity. If the row were built anew, the same query would
    // later return a different node, and the comparison after the tick would fail.
    const Node* accept = &t->get(Query::byId("FriendRequestAccept-" + id(rows[0].id)));

    // Half a minute on: at the page's next tick the labels read it, nothing else is drawn again.
    *now = Date(sentMs / 1000.0 + 32);
    // Setting the clock alone changes no label; the page reads it again when its timer fires, and
    // advancing by timeTick brings that about.
    t->advance(options.timeTick);
    EXPECT_EQ(t->valueOf(Query::byId(time)), "32秒钟前");
    EXPECT_EQ(t->valueOf(Query::byId("FriendRequestTime-" + id(rows[1].id))), "32秒钟前");
    EXPECT_EQ(&t->get(Query::byId("FriendRequestAccept-" + id(rows[0].id))), accept) << "the row was drawn again";
    *now = Date(sentMs / 1000.0 + 200);
    // 200 seconds are three whole minutes and 20 seconds, and the remainder is dropped. The label
    // therefore changes its unit as well as its number.
    t->advance(options.timeTick);
    EXPECT_EQ(t->valueOf(Query::byId(time)), "3分钟前");
}

TEST_F(FriendScreens, ButtonsOfARequestInFlightAreDisabledAndOthersAreNot) {
    w.world.requestFriend(w.addUser("erin", "Erin"), alice, "", 1);
    w.world.requestFriend(w.addUser("finn", "Finn"), alice, "", 1);
    auto t = mountTall(std::make_shared<FriendRequestsScreen>(store), session);
    ASSERT_TRUE(waitFor(*t, [&] { return store->friendRequests->size() == 2; }));
    const auto rows = w.world.incomingRequests(alice);
    // The accept waits on the server until the test lets it answer.
    bool release = false;
    w.server.handle("friend", "accept", [&](const test::FakeRequest&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return test::FakeReply::status(500);
    });
    ASSERT_TRUE(t->tap(Query::byId("FriendRequestAccept-" + id(rows[0].id))));
    t->settle();
    // One answer in flight locks both buttons of its own request, so the same request cannot be
    // accepted and rejected at once. The lock is kept per request, which is why Finn's row stays
    // usable.
    EXPECT_TRUE(t->get(Query::byId("FriendRequestAccept-" + id(rows[0].id))).effectiveDisabled);
    EXPECT_TRUE(t->get(Query::byId("FriendRequestReject-" + id(rows[0].id))).effectiveDisabled);
    EXPECT_FALSE(t->get(Query::byId("FriendRequestAccept-" + id(rows[1].id))).effectiveDisabled);
    release = true;
    ASSERT_TRUE(waitFor(*t, [&] { return !t->get(Query::byId("FriendRequestAccept-" + id(rows[0].id))).effectiveDisabled; }));
}

TEST_F(FriendScreens, WithoutAClientTheRequestsScreenSaysSo) {
    // A fresh store is used because the fixture's one has already loaded with a signed-in session.
    // The error shown is not a server answer, and the empty-list notice appears beside it instead
    // of being replaced by it.
    auto t = mountTall(std::make_shared<FriendRequestsScreen>(std::make_shared<MeStore>()), test::signedOutSession(w));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("MeError")); }));
    EXPECT_EQ(t->valueOf(Query::byId("MeError")), "friend_service_unavailable");
    EXPECT_TRUE(t->exists(Query::byId("FriendRequestsEmpty")));
}

TEST_F(FriendScreens, TheBlockListUnblocksAfterConfirmation) {
    // Bob is blocked after the store was loaded, so his row depends on the page loading the list
    // when it opens.
    w.world.block(alice, bob);
    auto t = mountTall(std::make_shared<BlacklistScreen>(store), session);
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("Blocked-" + id(bob))); }));
    EXPECT_EQ(textOf(*t, "Blocked-" + id(bob)), "B | Bob | user_" + id(bob) + " | 移除");
    ASSERT_TRUE(t->tap(Query::byId("Unblock-" + id(bob))));
    EXPECT_EQ(t->alertTitle(), "移出黑名单");
    EXPECT_EQ(t->alertMessage(), "移出黑名单后，Bob 将不再被拉黑。");
    ASSERT_TRUE(t->dismissSheet());
    EXPECT_TRUE(w.world.isBlocked(alice, bob)) << "cancelling sends nothing";

    ASSERT_TRUE(t->tap(Query::byId("Unblock-" + id(bob))));
    ASSERT_TRUE(t->alertButton("移除 Bob"));
    // Bob was the only one blocked, so the empty notice marks both the end of the call and the
    // removal of his row.
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText("暂无黑名单")); }));
    EXPECT_FALSE(w.world.isBlocked(alice, bob));
    EXPECT_FALSE(t->exists(Query::byId("MeError")));
}

TEST_F(FriendScreens, TagsAreCountedFromTheFriendsTheStoreHolds) {
    // Without a session nothing loads, so the friends assigned below are not overwritten by an
    // answer from the server.
    auto t = mountTall(std::make_shared<TagManagementScreen>(store), nullptr);
    EXPECT_TRUE(t->exists(Query::byText("暂无真实标签数据"))) << "friends from the server carry no tags";
    // "家人" is carried by all three friends and counts 3, although the second friend lists it
    // twice; "同事" is carried by the first and third and counts 2. The order is by code point, 同
    // before 家, and not by count.
    store->friends = std::vector<FriendProfile>{FriendProfile(1, "a", "", "", "", {"家人", "同事"}), FriendProfile(2, "b", "", "", "", {"家人", "家人"}),
                                                FriendProfile(3, "c", "", "", "", {"同事", "家人"})};
    t->settle();
    EXPECT_EQ(textOf(*t, "TagManagementScreen"), "同事 | 2 | 家人 | 3");
    // Editing the list in place must redraw the page just as assigning a new list does. Dropping
    // the third friend, who has both tags, lowers each count by one.
    store->friends.modify([](auto& list) { list.pop_back(); });
    t->settle();
    EXPECT_EQ(textOf(*t, "TagManagementScreen"), "同事 | 1 | 家人 | 2");
}

} // namespace

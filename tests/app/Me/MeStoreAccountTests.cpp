/*
 * Runs MeStore against an in-process fake server and checks what an account load leaves in the
 * store's fields. The fixture supplies three users and one empty store; most tests build a
 * session, run a load task to its end and then read the fields. Failing replies come from handlers
 * installed for one route, and they stay in force for later loads in the same test. Two tests work
 * closer to the store: one applies account records directly, the other compares loaded friends
 * with rows written to the session's local database.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Me/MeStorage.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Settings/AccountInfo.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/app/SignedInSession.hpp"

using namespace zuno;

namespace {

class MeStoreAccount : public ::testing::Test {
protected:
    // Members are built in declaration order, so w has to stay above the ids that are made from
    // it.
    fake::JoinedWorld w;
    std::int64_t alice = w.addUser("alice", "Alice");
    // Bob has no nickname, so the friend list has to build a name for him from his id.
    std::int64_t bob = w.addUser("bob", "");
    std::int64_t carol = w.addUser("carol", "Carol");
    std::shared_ptr<MeStore> store = std::make_shared<MeStore>();
};

TEST_F(MeStoreAccount, LoadsProfileDevicesAndFriendsFromTheServer) {
    w.world.makeFriends(alice, bob);
    w.world.makeFriends(alice, carol);
    w.world.updateMe(carol, "Carol", "/avatars/carol.png", "");
    {
        // The braces end the lock before the load, which is expected to show values from this same
        // table.
        std::lock_guard lock(w.accounts->mutex);
        w.accounts->users[alice].bio = "你好";
        w.accounts->users[alice].nickname = "";
    }
    auto session = test::signIn(w, alice);
    test::runTask(store->loadCurrentAccount(session));

    const auto& p = store->profile.get();
    EXPECT_EQ(p.userID, alice);
    EXPECT_EQ(p.zunoID, "@alice");
    EXPECT_EQ(p.nickname, "@alice") << "no account nickname: the handle";
    EXPECT_EQ(p.email, "alice@example.test");
    EXPECT_EQ(p.bio, "你好");
    EXPECT_EQ(*store->lastError, std::nullopt);

    // The server lists its sessions: this one, which told it no name, platform or version.
    ASSERT_EQ(store->devices->size(), 1u);
    EXPECT_TRUE(store->devices->at(0).current);
    EXPECT_EQ(store->devices->at(0).name, "未命名设备");
    EXPECT_EQ(store->devices->at(0).platform, "未知平台");
    EXPECT_EQ(store->devices->at(0).region, "服务端记录");

    ASSERT_EQ(store->friends->size(), 2u);
    // With an id of 7, the empty nickname would give the name "用户 7" and the handle "user_7".
    EXPECT_EQ(store->friends->at(0), FriendProfile(bob, "用户 " + std::to_string(bob), "user_" + std::to_string(bob), "", ""));
    // The server keeps a path with a leading slash; the store shows it as a full URL under the
    // server's base address.
    EXPECT_EQ(store->friends->at(1).avatarURL, w.server.baseURL() + "avatars/carol.png");
    EXPECT_NE(*store->storageState, "统计中");
    // The local read model has no contacts yet: the counts differ.
    ASSERT_EQ(store->dataWarnings->size(), 1u);
    EXPECT_EQ(store->dataWarnings->at(0), "好友列表服务端 2 条，本地数据库 0 条");
}

TEST_F(MeStoreAccount, FailuresLeaveTheLastCodeAndTheCurrentDevice) {
    auto session = test::signIn(w, alice);
    w.server.handle("user", "account_info", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    w.server.handle("device", "list", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    test::runTask(store->loadCurrentAccount(session));
    EXPECT_EQ(*store->lastError, "device_list_load_failed") << "a device failure survives a good friend load";
    // The server gave no list, so this one row is the store's own entry for the device it runs on.
    ASSERT_EQ(store->devices->size(), 1u);
    EXPECT_TRUE(store->devices->at(0).current);
    EXPECT_EQ(store->devices->at(0).lastActive, "当前在线");

    w.server.handle("friend", "list", [](const test::FakeRequest&) { return test::FakeReply::status(503); });
    test::runTask(store->loadCurrentAccount(session));
    // Account, device and friend calls all fail in this second load, and the friend failure is the
    // one left in the single error slot.
    EXPECT_EQ(*store->lastError, "friend.list.internal") << "the server's kind, as the client maps it";
    EXPECT_TRUE(store->friends->empty());
}

TEST_F(MeStoreAccount, WithoutAClientOnlyThisDeviceShows) {
    auto session = test::signedOutSession(w);
    test::runTask(store->loadCurrentAccount(session));
    EXPECT_EQ(store->profile->userID, 0) << "no id anywhere: the placeholder's";
    ASSERT_EQ(store->devices->size(), 1u);
    EXPECT_TRUE(store->devices->at(0).current);
    EXPECT_TRUE(store->friends->empty());
    // With no client, no device or friend code replaces the account failure, unlike in the failing
    // loads of the test above.
    EXPECT_EQ(*store->lastError, "account_info_load_failed");
    EXPECT_TRUE(store->dataWarnings->empty()) << "no database, no comparison";
}

TEST_F(MeStoreAccount, NamesComeFromTheAccountByItsRules) {
    struct Case {
        std::string username, email, nickname;
        std::int64_t userID;
        std::string zunoID, shownName;
    };
    const std::vector<Case> table = {
        {"bo", "", "", 9, "@bo", "@bo"},
        {"bo", "", "Bo", 9, "@bo", "Bo"},
        {"", "dee@mail.test", "", 9, "", "dee"},
        {"", "no-at-sign", "", 9, "", "no-at-sign"},
        {"", "", "", 9, "", "我"},
        {"", "", "", 0, "keep", "keep"},  // neither name nor e-mail, no id: unchanged
    };
    for (const auto& c : table) {
        // Seeding both names with "keep" tells a field left alone from one set to empty: with id 9
        // the handle is cleared, with id 0 it stays.
        MeStore s(MeProfile{0, "keep", "keep", "", "", "heart.fill", "", false});
        AccountInfo account;
        account.username = c.username;
        account.email = c.email;
        account.nickname = c.nickname;
        s.apply(account, c.userID);
        EXPECT_EQ(s.profile->zunoID, c.zunoID) << c.username << c.email;
        EXPECT_EQ(s.profile->nickname, c.shownName) << c.username << c.email;
    }
}

TEST_F(MeStoreAccount, ContactCacheWarningFollowsTheCounts) {
    w.world.makeFriends(alice, bob);
    auto session = test::signIn(w, alice);
    test::runTask(store->loadFriends(session));
    ASSERT_TRUE(session->localDB());
    store->compareLocalContactCache(*session);
    EXPECT_EQ(store->dataWarnings->size(), 1u);
    DBUser u;
    u.userId = bob;
    u.nickname = "bob";
    session->localDB()->upsertUser(u);
    DBFriendship f;
    f.friendshipId = 1;
    f.userId = alice;
    f.friendId = bob;
    f.status = 1;
    session->localDB()->upsertFriendship(f);
    // One server friend now meets one local friendship, so running the comparison again has to
    // remove the earlier warning.
    store->compareLocalContactCache(*session);
    EXPECT_TRUE(store->dataWarnings->empty());
}

} // namespace

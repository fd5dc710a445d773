/*
 * Mounts the Me tab's root page and checks its rows, its loading and its navigation. Without a
 * session the page shows just what its store holds, so tests can set the store by hand and read
 * the rows. With a signed-in session the page starts loading as it comes into view, and the tests
 * wait for the store to fill before they look. Navigation is checked twice, through the page's own
 * path and through the screen that is then in the tree.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Me/ProfileScreen.hpp"
#include "app/Search/GlobalSearchStore.hpp"
#include "core/Storage/DBConversation.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "tests/app/MeViews/MeViewsFixture.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// Built on the fixture without a session, so each test chooses whether its page is mounted bare,
// signed out or signed in.
class ProfileScreenTest : public me_test::MeViewsFixture {
protected:
    // GoogleTest builds a new fixture for each test, so the screen and the store behind it start
    // fresh every time. It is kept as a member so that tests can reach that store and the
    // navigation path after mounting.
    std::shared_ptr<ProfileScreen> screen = std::make_shared<ProfileScreen>(nullptr);

    // Joins a row's texts in reading order: title, subtitle, then the badge if there is one. A row
    // without a badge simply ends earlier, so comparing the whole text also proves that the badge
    // is missing.
    std::string row(TestHost& t, MeDestination d) { return textOf(t, "MeRow-" + std::string(rawValue(d))); }
    bool hasBadge(TestHost& t, MeDestination d) { return t.exists(Query::byId("MeRowBadge-" + std::string(rawValue(d)))); }
};

TEST_F(ProfileScreenTest, TheFirstFrameShowsThePlaceholdersOfANewStore) {
    auto t = mountTall(screen, nullptr);
    using D = MeDestination;
    EXPECT_EQ(textOf(*t, "ProfileCard"), "我") << "no handle or bio line";
    EXPECT_EQ(row(*t, D::devices), "已登录设备 | 0 台设备 · 管理退出登录 | 本机");
    EXPECT_EQ(row(*t, D::accountSecurity), "账号与安全 | 邮箱、登录保护、账号操作");
    EXPECT_EQ(row(*t, D::encryption), "加密身份 | 未初始化 | 端到端");
    EXPECT_EQ(row(*t, D::friends), "好友 | 0 位好友 · 备注与分组");
    EXPECT_EQ(row(*t, D::storage), "存储空间 | 统计中 | 可清理");
    EXPECT_EQ(row(*t, D::authorizedMiniApps), "授权管理 | 小程序、AI、文件和相册授权 | 0");
    EXPECT_EQ(row(*t, D::privacy), "隐私 | 加我方式、朋友圈可见、黑名单 | 建议检查");
    EXPECT_EQ(row(*t, D::developerOptions), "开发者选项 | 服务器节点、真实连接诊断 | 真机");
    EXPECT_EQ(textOf(*t, "GlobalSearchEntry"), "全局搜索 | 联系人、聊天记录、文件和朋友圈");
    EXPECT_FALSE(t->exists(Query::byText("数据状态")));
    EXPECT_FALSE(t->exists(Query::byId("MeRow-blacklist"))) << "the block list is reached through the privacy page";
    // Of the twenty-one destinations only the block list has no link on this page, which leaves
    // twenty.
    EXPECT_EQ(t->findAll(Query::byKind(Kind::navigationLink)).size(), 20u) << "the card and nineteen rows";

    // As soon as the account load starts, before any answer: this device, and the session's
    // identity state.
    auto started = std::make_shared<ProfileScreen>(nullptr);
    // A second screen with its own store is used, because the first was mounted without a session
    // and stays in its initial state. The signed-out session lets the load begin, which is enough
    // to list this device.
    auto u = mountTall(started, test::signedOutSession(w));
    // The name depends on the machine running the test, so it is asked for instead of written out.
    const std::string name = MeStore::currentDevice().name;
    EXPECT_EQ(row(*u, D::devices), "已登录设备 | 1 台设备 · 管理退出登录 | " + name);
    EXPECT_EQ(row(*u, D::accountSecurity), "账号与安全 | 邮箱、登录保护、账号操作 | 已加载");
    EXPECT_EQ(row(*u, D::encryption), "加密身份 | 未初始化 | 端到端");
}

TEST_F(ProfileScreenTest, RowsFollowWhatTheStoreHolds) {
    // No session is given, so no load can overwrite the values the table puts into the store.
    auto t = mountTall(screen, nullptr);
    auto& store = *screen->meStore();
    struct Case {
        const char* name;
        std::function<void()> change;
        MeDestination row;
        std::string texts;
    };
    using D = MeDestination;
    // The cases share one store and build on each other, so their order matters. "devices listed"
    // changes nothing itself: it reads the security row after the cases before it have filled the
    // device list, and moved to the front it would find no badge. "none pending" likewise follows
    // "a pending request" to show that the badge goes away again.
    const std::vector<Case> table = {
        {"a pending request", [&] { store.pendingFriendRequestCount = 1; }, D::friends, "好友 | 0 位好友 · 备注与分组 | 1 新"},
        {"none pending", [&] { store.pendingFriendRequestCount = 0; }, D::friends, "好友 | 0 位好友 · 备注与分组"},
        {"no current device", [&] { store.devices = std::vector<TrustedDevice>{{"1", "A", "", "", "", false}, {"2", "B", "", "", "", false}}; },
         D::devices, "已登录设备 | 2 台设备 · 管理退出登录 | 本机"},
        {"two current devices", [&] { store.devices = std::vector<TrustedDevice>{{"1", "A", "", "", "", true}, {"2", "B", "", "", "", true}}; },
         D::devices, "已登录设备 | 2 台设备 · 管理退出登录 | A"},
        {"devices listed", [] {}, D::accountSecurity, "账号与安全 | 邮箱、登录保护、账号操作 | 已加载"},
        {"identity set up", [&] { store.profile.modify([](MeProfile& p) { p.identityInitialized = true; }); }, D::encryption,
         "加密身份 | 已初始化 · 可恢复风险确认 | 端到端"},
        {"two friends", [&] { store.friends = std::vector<FriendProfile>{FriendProfile(1, "a", "", "", ""), FriendProfile(2, "b", "", "", "")}; },
         D::friends, "好友 | 2 位好友 · 备注与分组"},
        {"authorised mini-programs", [&] { store.authorizedMiniApps = std::vector<std::string>{"x", "y"}; }, D::authorizedMiniApps,
         "授权管理 | 小程序、AI、文件和相册授权 | 2"},
        {"a storage summary", [&] { store.storageState = std::string("本地 6 KB · 文档 2 KB · 缓存 4 KB"); }, D::storage,
         "存储空间 | 本地 6 KB · 文档 2 KB · 缓存 4 KB | 可清理"},
    };
    for (const auto& c : table) {
        c.change();
        t->settle();
        EXPECT_EQ(row(*t, c.row), c.texts) << c.name;
    }
    // The handle and the bio appear on the card only when they are not empty; a new store shows
    // neither line.
    store.profile.modify([](MeProfile& p) {
        p.nickname = "Ann";
        p.zunoID = "@ann";
        p.bio = "一段很长的简介";
    });
    store.dataWarnings = std::vector<std::string>{"第一条", "第二条"};
    t->settle();
    EXPECT_EQ(textOf(*t, "ProfileCard"), "Ann | @ann | 一段很长的简介");
    EXPECT_EQ(sectionTexts(*t, "数据状态"), (std::vector<std::string>{"第一条", "第二条"}));
    // An empty list must take the heading away along with the lines, so the search is for the
    // section's title.
    store.dataWarnings = std::vector<std::string>{};
    t->settle();
    EXPECT_FALSE(t->exists(Query::byText("数据状态")));
}

TEST_F(ProfileScreenTest, ComingIntoViewLoadsTheAccountAndTheRequests) {
    // The request is made before the page is mounted, so the first load already finds it.
    w.world.requestFriend(w.addUser("erin", "Erin"), alice, "hi", 1);
    auto session = test::signIn(w, alice);
    auto t = mountTall(screen, session);
    // Two results are awaited separately, the storage summary and the request count, as one can
    // arrive before the other. The texts below depend on both.
    ASSERT_TRUE(waitFor(*t, [&] { return *screen->meStore()->storageState != "统计中"; }));
    ASSERT_TRUE(waitFor(*t, [&] { return *screen->meStore()->pendingFriendRequestCount == 1; }));
    using D = MeDestination;
    EXPECT_EQ(textOf(*t, "ProfileCard"), "Alice | @alice");
    EXPECT_EQ(row(*t, D::friends), "好友 | 3 位好友 · 备注与分组 | 1 新");
    // The device now comes from the server's list and has no name there, so the row shows a
    // placeholder in place of the local name it has while loading.
    EXPECT_EQ(row(*t, D::devices), "已登录设备 | 1 台设备 · 管理退出登录 | 未命名设备");
    // The sizes differ from run to run, so only the start of the summary is compared.
    EXPECT_NE(row(*t, D::storage).find("存储空间 | 本地 "), std::string::npos) << row(*t, D::storage);
    // The counts are taken before leaving the page. Coming back must raise both above these marks;
    // by how much is left open.
    const int loads = calls("friend", "list"), refreshes = calls("friend", "requests");

    // Returning from a page loads both again.
    ASSERT_TRUE(t->tap(Query::byId("MeRow-tags")));
    ASSERT_TRUE(t->exists(Query::byId("TagManagementScreen")));
    ASSERT_TRUE(t->goBack());
    ASSERT_TRUE(waitFor(*t, [&] { return calls("friend", "list") > loads && calls("friend", "requests") > refreshes; }));
}

TEST_F(ProfileScreenTest, EveryDestinationOpensItsOwnPage) {
    auto t = mountTall(screen, test::signIn(w, alice));
    // Each destination is paired with the id of the page it must open. The size check below makes
    // sure that a newly added destination also gets an entry here; without one, at() would throw
    // inside the loop.
    const std::map<MeDestination, std::string> pages = {
        {MeDestination::profile, "EditProfileScreen"},
        {MeDestination::friends, "FriendListScreen"},
        {MeDestination::myQRCode, "MyQRCodeScreen"},
        {MeDestination::scanQRCode, "ScanQRCodeScreen"},
        {MeDestination::tags, "TagManagementScreen"},
        {MeDestination::devices, "DevicesScreen"},
        {MeDestination::privacy, "PrivacySettingsScreen"},
        {MeDestination::notifications, "NotificationSettingsScreen"},
        {MeDestination::encryption, "EncryptionIdentityScreen"},
        {MeDestination::accountSecurity, "AccountSecurityView"},
        {MeDestination::securityCenter, "SecurityCenterScreen"},
        {MeDestination::storage, "StorageManagementScreen"},
        {MeDestination::favorites, "FavoritesCenterScreen"},
        {MeDestination::files, "FileCenterScreen"},
        {MeDestination::blacklist, "BlacklistScreen"},
        {MeDestination::authorizedMiniApps, "AuthorizedMiniAppsScreen"},
        {MeDestination::systemPermissions, "SystemPermissionsScreen"},
        {MeDestination::appearance, "AppearanceSettingsScreen"},
        {MeDestination::settings, "SettingsRootScreen"},
        {MeDestination::developerOptions, "DeveloperOptionsScreen"},
        {MeDestination::search, "GlobalSearchScreen"},
    };
    ASSERT_EQ(pages.size(), allMeDestinations.size());
    std::set<std::string> distinct;
    for (auto d : allMeDestinations) {
        const auto& id = pages.at(d);
        distinct.insert(id);
        const std::string raw(rawValue(d));
        // Three destinations have no row of their own on the root page: the profile opens from the
        // card, search from its entry field, and the block list through a link on the privacy
        // page.
        if (d == MeDestination::profile) {
            ASSERT_TRUE(t->tap(Query::byId("ProfileCard"))) << raw;
        } else if (d == MeDestination::blacklist) {
            ASSERT_TRUE(t->tap(Query::byId("MeRow-privacy")));
            ASSERT_TRUE(t->tap(Query::byId("PrivacyBlacklist"))) << t->dump();
        } else if (d == MeDestination::search) {
            ASSERT_TRUE(t->tap(Query::byId("GlobalSearchEntry")));
        } else {
            ASSERT_TRUE(t->tap(Query::byId("MeRow-" + raw))) << raw;
        }
        t->settle();
        // This has to stop the test, because back() on an empty path is undefined.
        ASSERT_FALSE(screen->navigationPath().empty()) << raw;
        // Only the last step is compared, since the block list is reached through the privacy page
        // and so has a path of two steps.
        EXPECT_EQ(screen->navigationPath().back(), MePage(d)) << raw;
        EXPECT_TRUE(t->exists(Query::byId(id))) << raw << " opens " << id << "\n" << t->dump();
        EXPECT_FALSE(t->exists(Query::byId("ProfileScreen"))) << raw << ": the root is covered";
        while (!screen->navigationPath().empty()) ASSERT_TRUE(t->goBack());
        // The loop above has gone back until the path is empty, so the next destination starts
        // from the root page again, however deep this one was.
        t->settle();
    }
    // Guards the table itself: if two destinations named the same page, the set would hold fewer
    // than 21 ids.
    EXPECT_EQ(distinct.size(), 21u);

    // The privacy page's mini-programs link opens the same page as the root's row, on top.
    ASSERT_TRUE(t->tap(Query::byId("MeRow-privacy")));
    ASSERT_TRUE(t->tap(Query::byId("PrivacyMiniApps")));
    // The link adds to the path instead of replacing it, so the privacy page is still underneath
    // and going back leads there.
    EXPECT_EQ(screen->navigationPath(), (std::vector<MePage>{MeDestination::privacy, MeDestination::authorizedMiniApps}));
    EXPECT_TRUE(t->exists(Query::byId("AuthorizedMiniAppsScreen")));
}

TEST_F(ProfileScreenTest, TheSearchPageFindsWhatTheSessionsDatabaseHolds) {
    auto session = test::signIn(w, alice);
    // Stops here if the session has no database, since the pointer is used right below.
    ASSERT_TRUE(session->localDB());
    DBConversation c;
    c.conversationId = 4242;
    c.title = "周末登山队";
    // The conversation is written straight into the local database and is never given to the fake
    // server, so finding it shows that the search reads the local data.
    session->localDB()->upsertConversation(c);
    auto t = mountTall(screen, session);
    // The first load is left to finish before the search page is opened.
    ASSERT_TRUE(waitFor(*t, [&] { return *screen->meStore()->storageState != "统计中"; }));
    ASSERT_TRUE(t->tap(Query::byId("GlobalSearchEntry")));
    ASSERT_TRUE(t->type(Query::byId("GlobalSearchField"), "登山"));
    // "登山" stands in the middle of the title, so the match is not tied to its beginning.
    EXPECT_TRUE(t->exists(Query::byText("周末登山队"))) << t->dump();
}

} // namespace

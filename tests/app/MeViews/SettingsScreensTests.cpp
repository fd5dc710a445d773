/*
 * Runs the Me tab's screens for devices, privacy, notifications, encryption identity, account
 * risks, storage, mini programs and favourites against a fake server and the local stores. A
 * screen is mounted directly, or inside Holder when a navigation stack is wanted around it. Routes
 * on the fake server are replaced in the middle of a test to refuse or delay an answer, which
 * separates changes that wait for the server from those that apply at once. Where a control must
 * stay local, the number of received requests is compared before and after it is used.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Me/DevicesScreen.hpp"
#include "app/Me/MeDestinationView.hpp"
#include "app/Me/EncryptionIdentityScreen.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Me/MiniAppsFavoritesScreens.hpp"
#include "app/Me/NotificationStorageScreens.hpp"
#include "app/Me/PrivacySettingsScreen.hpp"
#include "app/Me/SecurityCenterScreens.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/app/MeViews/MeViewsFixture.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SettingsScreens : public me_test::SignedInMeFixture {
protected:
};

// A root of its own around a page: a Me stack whose links push the Me pages.
struct Holder : Component {
    std::function<View()> page;
    State<std::vector<MePage>> path;
    explicit Holder(std::function<View()> p) : page(std::move(p)) {}
    View body() override {
        // Pushed pages get an empty set of stores, so a test that needs a store behind a pushed
        // page cannot use this holder as it is.
        return NavigationStack(path.binding(), page(), [](const MePage& p) { return meDestinationView(p, MeRootStores{}); });
    }
};

// The page is shown with two devices, then a sign-out is refused by the server and repeated
// successfully.
TEST_F(SettingsScreens, AnotherDeviceIsSignedOutBySwipingItsRow) {
    // A second sign-in of the same user is what gives Alice a second device.
    auto other = test::signIn(w, alice);
    test::runTask(store->loadDevices(session));
    ASSERT_EQ(store->devices->size(), 2u);
    // Copies, because the store's list changes when the second device is signed out and the ids
    // are still needed afterwards.
    const auto own = store->devices->at(0), second = store->devices->at(1);
    ASSERT_TRUE(own.lastActiveAt);
    DevicesScreen::Options options;
    // The clock is a shared value that the page reads through options.now, so the test can move it
    // later. It starts 5 s after the last activity, hence "5秒钟前".
    auto now = std::make_shared<Date>(own.lastActiveAt->addingTimeInterval(5));
    options.now = [now] { return *now; };
    auto t = mountTall(std::make_shared<DevicesScreen>(store, options), session);
    EXPECT_EQ(sectionTexts(*t, "本机"), (std::vector<std::string>{own.name, "本机", own.platform + " · 5秒钟前", own.region}));
    // The time moves on while the page shows: at the page's tick it is read again.
    *now = own.lastActiveAt->addingTimeInterval(125);
    // One tick makes the page read the clock again. 125 s is two full minutes and 5 s over, shown
    // as "2分钟前".
    t->advance(options.timeTick);
    EXPECT_EQ(t->valueOf(Query::byId("DeviceLastActive-" + own.id)), own.platform + " · 2分钟前");
    EXPECT_TRUE(t->swipeLabels(Query::byId("Device-" + own.id), Edge::trailing).empty()) << "this device cannot be signed out here";
    EXPECT_TRUE(t->exists(Query::bySymbol("iphone.gen3")));
    EXPECT_TRUE(t->exists(Query::bySymbol("laptopcomputer")));
    EXPECT_EQ(sectionTexts(*t, "登录保护"),
              (std::vector<std::string>{"新设备登录确认", "登录令牌校验", "异常登录提醒", "服务端设备记录", "设备密钥同步", "加密身份页管理"}));

    w.server.handle("device", "revoke", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    // The server refuses with a 500, so the error shows and the row has to stay: it may go only
    // when the device is really signed out.
    ASSERT_TRUE(t->swipeAction(Query::byId("Device-" + second.id), "退出"));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("MeError")); }));
    EXPECT_EQ(t->valueOf(Query::byId("MeError")), "device_revoke_failed");
    EXPECT_TRUE(t->exists(Query::byId("Device-" + second.id)));

    // Puts the regular routes back over the failing one. The fake world is untouched, so the
    // second device is still there to be revoked.
    fake::installFakeApiRoutes(w.server, w.world);
    // A full swipe runs the row's action without a tap on its button, and success also clears the
    // earlier error.
    ASSERT_TRUE(t->fullSwipe(Query::byId("Device-" + second.id), Edge::trailing));
    ASSERT_TRUE(waitFor(*t, [&] { return !t->exists(Query::byId("Device-" + second.id)); }));
    EXPECT_FALSE(t->exists(Query::byId("MeError")));
    // Looks at the server's side too, so a row that had merely been hidden would not pass.
    EXPECT_EQ(w.world.devicesOf(alice).size(), 1u);
}

// The two friend request switches show what the server has, not what was tapped; the phone search
// switch is local and serves as the contrast.
TEST_F(SettingsScreens, AFriendRequestSwitchMovesOnlyWhenTheServerHasTheChange) {
    auto t = mountTall(std::make_shared<Holder>([this] { return embed<PrivacySettingsScreen>(store); }), session);
    // Waits until the page has asked the server for the settings before the switches are read.
    ASSERT_TRUE(waitFor(*t, [&] { return calls("user", "settings_get") == 1; }));
    EXPECT_EQ(t->valueOf(Query::byId("PrivacyAllowByZunoID")), "on");
    EXPECT_EQ(t->valueOf(Query::byId("PrivacyAllowByQR")), "on");
    EXPECT_EQ(t->valueOf(Query::byId("PrivacyPresence")), "on");
    EXPECT_EQ(t->valueOf(Query::byId("PrivacySearchByPhone")), "off");

    // The server holds its answer until the test lets it go: meanwhile the switch stays on.
    std::promise<void> go;
    // A shared future can be copied along with the handler, which a plain one cannot.
    auto released = go.get_future().share();
    w.server.handle("user", "settings_update", [&, released](const test::FakeRequest& r) {
        // Gives up after 5 s, so a test that stops before it releases the promise does not hold
        // the server.
        released.wait_for(std::chrono::seconds(5));
        BinlogReader reader(r.envelope.data);
        // The request carries one byte per flag, the ID flag first and the QR flag second. The two
        // declarations are evaluated from left to right, so the reads follow that order.
        const bool byID = reader.readByte() != 0, byQR = reader.readByte() != 0;
        w.world.setFriendSettings(alice, byID, byQR);
        return test::FakeReply::ok({});
    });
    ASSERT_TRUE(t->toggle(Query::byId("PrivacyAllowByQR")));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("PrivacySaving")); }));
    // While the save is under way the old value still shows, and both server switches are
    // disabled, so no second change can start from a state that is not settled.
    EXPECT_EQ(t->valueOf(Query::byId("PrivacyAllowByQR")), "on");
    EXPECT_TRUE(t->get(Query::byId("PrivacyAllowByQR")).effectiveDisabled);
    EXPECT_TRUE(t->get(Query::byId("PrivacyAllowByZunoID")).effectiveDisabled);
    EXPECT_FALSE(t->get(Query::byId("PrivacySearchByPhone")).effectiveDisabled) << "the local switches stay usable";
    go.set_value();
    ASSERT_TRUE(waitFor(*t, [&] { return !t->exists(Query::byId("PrivacySaving")); }));
    EXPECT_EQ(t->valueOf(Query::byId("PrivacyAllowByQR")), "off");
    EXPECT_TRUE(w.world.user(alice)->allowByID) << "both flags travel: the other kept its value";
    EXPECT_FALSE(w.world.user(alice)->allowByQR);

    // A refused save leaves the switch and says why.
    w.server.handle("user", "settings_update", [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    // Both values were "on" at first and only the QR one has changed, so this tap asks for "off"
    // and the refusal has to leave "on" standing.
    ASSERT_TRUE(t->toggle(Query::byId("PrivacyAllowByZunoID")));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("MeError")); }));
    EXPECT_EQ(t->valueOf(Query::byId("PrivacyAllowByZunoID")), "on");
    EXPECT_EQ(t->valueOf(Query::byId("MeError")), "user.settings_update.internal");

    // The local switch flips at once and sends nothing.
    const auto sent = w.server.received().size();
    ASSERT_TRUE(t->toggle(Query::byId("PrivacySearchByPhone")));
    EXPECT_EQ(t->valueOf(Query::byId("PrivacySearchByPhone")), "on");
    EXPECT_EQ(w.server.received().size(), sent);
}

// The switches are kept per user on the device, so the test changes two, then reads them through a
// new store of the same user and through one of another user.
TEST_F(SettingsScreens, NotificationSwitchesStayWithTheirUserOnThisDevice) {
    auto t = mountTall(std::make_shared<NotificationSettingsScreen>(store), nullptr);
    std::vector<std::string> titles;
    // An empty query matches every node; the id prefix then picks out the rows. The titles come in
    // page order, so the comparison fixes the order too.
    for (auto* n : t->findAll(Query{}))
        if (n->accessibilityId.view().starts_with("NotificationRow-")) titles.push_back(textsIn(*n).at(0));
    EXPECT_EQ(titles, (std::vector<std::string>{"角标未读数", "@我提醒", "通知预览", "朋友圈提醒", "置顶会话提醒", "声音"}));
    // The crossed bell stands on each row that is off. At first that is only the message preview;
    // after both taps it is only the sound, so the count stays at 1.
    EXPECT_EQ(t->findAll(Query::bySymbol("bell.slash")).size(), 1u);
    ASSERT_TRUE(t->tap(Query::byId("NotificationRow-messagePreview")));
    ASSERT_TRUE(t->tap(Query::byId("NotificationRow-sound")));
    EXPECT_EQ(t->findAll(Query::bySymbol("bell.slash")).size(), 1u) << "preview on, sound off";

    // The new store starts without the switches and learns its user from the account it loads, so
    // the values it finds can only come from what was kept on the device.
    auto later = std::make_shared<MeStore>();
    test::runTask(later->loadCurrentAccount(test::signIn(w, alice)));
    auto u = mountTall(std::make_shared<NotificationSettingsScreen>(later), nullptr);
    EXPECT_TRUE(u->exists(Query::bySymbol("bell.slash")));
    EXPECT_EQ(u->get(Query::byId("NotificationRow-sound")).children.size() > 0, true);
    EXPECT_EQ(later->notificationSettings->at("sound"), false) << "a new store of the same user keeps them";
    EXPECT_EQ(later->notificationSettings->at("messagePreview"), true);

    auto bobStore = std::make_shared<MeStore>();
    test::runTask(bobStore->loadCurrentAccount(test::signIn(w, bob)));
    auto v = mountTall(std::make_shared<NotificationSettingsScreen>(bobStore), nullptr);
    EXPECT_EQ(bobStore->notificationSettings->at("sound"), true) << "another user starts from the defaults";
    EXPECT_EQ(bobStore->notificationSettings->at("messagePreview"), false);
}

// Plays one sequence in which each step starts from the state the one before it left.
TEST_F(SettingsScreens, TheIdentityResetTakesTheTypedWordAndSaysItCannotReset) {
    auto t = mountTall(std::make_shared<EncryptionIdentityScreen>(store), nullptr);
    const auto line = Query::byId("ResetStateLine");
    EXPECT_EQ(t->valueOf(line), "idle");
    EXPECT_TRUE(t->exists(Query::byText(MeStore::resetWarningText)));
    struct Step {
        std::string action;  // "ack", "type:<word>", "continue", "confirm"
        std::string line;
    };
    // A blocked step drops what was reached: after the mismatch of "reset" and after the early
    // confirm, the notice has to be acknowledged again. The typed "RESET" outlives the second
    // block, since "continue" then passes without typing it anew.
    const std::vector<Step> steps = {
        {"continue", "blocked(\"missing_irreversible_notice\")"},
        {"ack", "irreversibleNoticeShown"},
        {"type:reset", "irreversibleNoticeShown"},
        {"continue", "blocked(\"confirmation_text_mismatch\")"},
        {"ack", "irreversibleNoticeShown"},
        {"type:RESET", "irreversibleNoticeShown"},
        {"confirm", "blocked(\"missing_second_confirmation\")"},
        {"ack", "irreversibleNoticeShown"},
        {"continue", "secondConfirmationRequired"},
        {"confirm", "blocked(\"identity_reset_unavailable\")"},
    };
    // Noted before the steps, so the end can show that even the full sequence changes nothing.
    const bool initialized = store->profile->identityInitialized;
    // Anything other than the three fixed actions is "type:<word>", and substr(5) cuts off the
    // five characters of "type:".
    for (const auto& s : steps) {
        if (s.action == "ack") ASSERT_TRUE(t->tap(Query::byId("ResetAcknowledge")));
        else if (s.action == "continue") ASSERT_TRUE(t->tap(Query::byId("ResetContinue")));
        else if (s.action == "confirm") ASSERT_TRUE(t->tap(Query::byId("ResetConfirm")));
        else ASSERT_TRUE(t->type(Query::byId("ResetWordField"), s.action.substr(5)));
        EXPECT_EQ(t->valueOf(line), s.line) << s.action;
        // Compared in both directions: the notice has to appear at the last step and has to be
        // absent at each earlier one.
        EXPECT_EQ(t->exists(Query::byId("ResetUnavailable")), s.line == "blocked(\"identity_reset_unavailable\")") << s.action;
    }
    EXPECT_EQ(t->valueOf(Query::byId("ResetUnavailable")), "当前版本无法重置加密身份，身份未更改");
    EXPECT_EQ(store->profile->identityInitialized, initialized) << "nothing changed";
    EXPECT_EQ(*store->lastError, std::nullopt);
}

TEST_F(SettingsScreens, TheRiskPageEnablesItsButtonOnlyWhileUnderstoodAndItDoesNothing) {
    auto t = mountTall(std::make_shared<Holder>([] { return SecurityCenterScreen(); }), nullptr);
    EXPECT_EQ(sectionTexts(*t, "账号保护"), (std::vector<std::string>{"登录保护", "未接入", "风险记录", "未接入", "冻结账号"}));
    // Both links lead to the same confirmation page, so they run through the same checks.
    for (const auto& [link, title] : std::vector<std::pair<std::string, std::string>>{{"SecurityFreeze", "冻结账号"}, {"SecurityCloseAccount", "注销账号"}}) {
        ASSERT_TRUE(t->tap(Query::byId(link)));
        ASSERT_TRUE(t->exists(Query::byId("RiskConfirmationScreen"))) << t->dump();
        const auto confirm = Query::byId("RiskConfirm");
        EXPECT_EQ(t->valueOf(Query::byId("RiskUnderstood")), "off");
        EXPECT_TRUE(t->get(confirm).effectiveDisabled) << title;
        ASSERT_TRUE(t->toggle(Query::byId("RiskUnderstood")));
        EXPECT_FALSE(t->get(confirm).effectiveDisabled);
        // Counted directly before the tap, so nothing sent earlier can blur the comparison.
        const auto sent = w.server.received().size();
        ASSERT_TRUE(t->tap(confirm));
        EXPECT_TRUE(t->exists(Query::byId("RiskConfirmationScreen"))) << "the page stays";
        EXPECT_EQ(w.server.received().size(), sent) << "nothing is sent";
        ASSERT_TRUE(t->toggle(Query::byId("RiskUnderstood")));
        EXPECT_TRUE(t->get(confirm).effectiveDisabled);
        // Turned on once more before leaving; otherwise "off" on the next visit could simply be
        // the state left behind.
        ASSERT_TRUE(t->toggle(Query::byId("RiskUnderstood")));
        ASSERT_TRUE(t->goBack());
        ASSERT_TRUE(t->tap(Query::byId(link)));
        EXPECT_EQ(t->valueOf(Query::byId("RiskUnderstood")), "off") << "a new visit starts unconfirmed";
        ASSERT_TRUE(t->goBack());
    }
}

// A file is planted in the cache directory, so there is something to measure and its removal can
// be checked on disk.
TEST_F(SettingsScreens, TheStoragePageMeasuresWhenShownAndClearsTheCaches) {
    const auto cached = paths::cacheRoot() / "cleared-by-the-tap";
    paths::writeFileAtomically(cached, std::string(5000, 'c'));
    // A store that has loaded no account: measuring and clearing work on the device's files and
    // need no user.
    auto measured = std::make_shared<MeStore>();
    auto t = mountTall(std::make_shared<StorageManagementScreen>(measured), nullptr);
    ASSERT_TRUE(waitFor(*t, [&] { return t->valueOf(Query::byId("StorageSummary")) != "统计中"; }));
    // rfind with position 0 can only match at the very start, so this is a test for the prefix "本地
    // ".
    EXPECT_EQ(t->valueOf(Query::byId("StorageSummary")).rfind("本地 ", 0), 0u);
    EXPECT_EQ(t->valueOf(Query::byId("StorageSummary")).find(" · 缓存 零 KB"), std::string::npos) << "the cached file is counted";
    ASSERT_TRUE(t->tap(Query::byId("StorageClear")));
    // The summary is measured again after the clear, so the wait is for the cache part to read
    // zero.
    ASSERT_TRUE(waitFor(*t, [&] { return t->valueOf(Query::byId("StorageSummary")).find(" · 缓存 零 KB") != std::string::npos; }))
        << t->valueOf(Query::byId("StorageSummary"));
    EXPECT_FALSE(std::filesystem::exists(cached));
}

TEST_F(SettingsScreens, MiniProgramsAreRevokedAndFavouritesListedNewestFirst) {
    // "天气" is listed twice on purpose: one revoke has to remove both entries and leave only "地图".
    store->authorizedMiniApps = std::vector<std::string>{"天气", "地图", "天气"};
    auto t = mountTall(std::make_shared<AuthorizedMiniAppsScreen>(store), nullptr);
    ASSERT_TRUE(t->tap(Query::byId("Revoke-天气")));
    EXPECT_EQ(*store->authorizedMiniApps, std::vector<std::string>{"地图"}) << "both entries of the name go";
    ASSERT_TRUE(t->tap(Query::byId("Revoke-地图")));
    EXPECT_TRUE(t->exists(Query::byText("暂无真实授权小程序数据")));

    // Without a conversation store the page falls back to its empty state and leaves out the
    // section heading.
    auto empty = mountTall(std::make_shared<FavoritesCenterScreen>(nullptr), nullptr);
    EXPECT_TRUE(empty->exists(Query::byId("FavoritesEmpty")));
    EXPECT_FALSE(empty->exists(Query::byText("全部收藏")));

    ConversationSummary chat;
    chat.id = 7;
    chat.title = "Bob";
    std::vector<ChatMessage> messages(3);
    // Gives the ids 100, 101 and 102. The first two belong to chat 7, the last to chat 99, which
    // has no summary and so no title to show.
    for (int i = 0; i < 3; ++i) {
        messages[i].id = 100 + i;
        messages[i].conversationID = i == 2 ? 99 : 7;
        messages[i].text = "消息 " + std::to_string(i);
    }
    auto conversations = std::make_shared<ConversationStore>(std::vector<ConversationSummary>{chat}, messages);
    // Message 101 is not marked and must not be listed. Of the other two, 102 comes first, being
    // both the higher id and the later favourite, and its missing chat reads "未知聊天".
    for (auto id : {100, 102}) conversations->toggleFavorite(id);
    auto f = mountTall(std::make_shared<FavoritesCenterScreen>(conversations), nullptr);
    EXPECT_EQ(sectionTexts(*f, "全部收藏"), (std::vector<std::string>{"消息 2", "未知聊天", "消息 0", "Bob"}));
}

} // namespace

/*
 * Checks the plain functions that turn the Me pages' data into texts, limits and decisions, with
 * no screen, server or session involved. Most tests run a table of inputs and expected results
 * through one or a few functions and name the failing case in the message. The cases sit at the
 * edges: empty input, the last allowed and first refused length, unknown codes, and texts that
 * look alike but differ in bytes. The router at the end is the exception, since its answer depends
 * on the text it was given before.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/Me/MeScreenRules.hpp"
#include "app/Me/RelativeTime.hpp"
#include "app/Me/ScannedCodeRoute.hpp"
#include "tests/app/MeViews/MeViewsFixture.hpp"

using namespace zuno;

namespace {

using me_test::repeatText;

// Only the name and the current flag vary; the rules tested with it give the same result whatever
// the fixed fields hold, so several devices may share the id "1".
TrustedDevice device(std::string name, bool current) { return TrustedDevice{"1", std::move(name), "iOS", "", "", current}; }

TEST(MeRootSummaries, BadgesAndSubtitlesFollowTheStore) {
    struct Case {
        const char* name;
        std::vector<TrustedDevice> devices;
        int pending;
        std::optional<std::string> security, friends;
        std::string deviceName, devicesSubtitle;
    };
    // The security badge needs at least one device, current or not. The friend badge needs a count
    // above zero, so -1 is treated like 0, and a large count such as 120 is shown in full. The
    // device name comes from the first device marked current: with A unmarked and both B and C
    // marked, it is "B". With none marked it falls back to "本机", even though two devices are
    // listed.
    const std::vector<Case> table = {
        {"nothing loaded", {}, 0, std::nullopt, std::nullopt, "本机", "0 台设备 · 管理退出登录"},
        {"this device only", {device("Pixel", true)}, 1, "已加载", "1 新", "Pixel", "1 台设备 · 管理退出登录"},
        {"none marked current", {device("A", false), device("B", false)}, -1, "已加载", std::nullopt, "本机", "2 台设备 · 管理退出登录"},
        {"two marked current", {device("A", false), device("B", true), device("C", true)}, 120, "已加载", "120 新", "B",
         "3 台设备 · 管理退出登录"},
    };
    for (const auto& c : table) {
        EXPECT_EQ(me::accountSecurityBadge(c.devices), c.security) << c.name;
        EXPECT_EQ(me::friendBadge(c.pending), c.friends) << c.name;
        EXPECT_EQ(me::currentDeviceName(c.devices), c.deviceName) << c.name;
        EXPECT_EQ(me::devicesSubtitle(c.devices.size()), c.devicesSubtitle) << c.name;
    }
    EXPECT_EQ(me::identitySubtitle(true), "已初始化 · 可恢复风险确认");
    EXPECT_EQ(me::identitySubtitle(false), "未初始化");
    EXPECT_EQ(me::friendsSubtitle(0), "0 位好友 · 备注与分组");
}

TEST(ProfileEditorRules, LimitsCountUserPerceivedCharactersOfTheTrimmedNameAndTheTypedBio) {
    // Each of these is one character to a reader but several code points and even more bytes. A
    // limit counted in either of those units would refuse 32 of them, which the table below
    // expects to pass.
    const std::string family = "👨‍👩‍👧", accented = "e\xCC\x81", hangul = "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8";
    struct Case {
        const char* name;
        std::string nickname, bio;
        bool canSave;
        std::string counter;
        bool over;
    };
    // The nickname is trimmed before it is measured: 32 letters with blanks around them pass, and
    // a name of blanks alone counts as empty and cannot be saved. The bio is not trimmed, so "  x
    // \n" counts two blanks, the letter, a blank and the line break, 5 in all. Exactly 140 is
    // still allowed; with one emoji more the counter shows 141/140, and saving is refused although
    // the nickname is fine.
    const std::vector<Case> table = {
        {"blanks and line breaks", " \n\t ", "", false, "0/140", false},
        {"one letter", "a", "", true, "0/140", false},
        {"32 letters in blanks", "  " + repeatText("a", 32) + "\n", "", true, "0/140", false},
        {"33 letters", repeatText("a", 33), "", false, "0/140", false},
        {"32 family emoji", repeatText(family, 32), "", true, "0/140", false},
        {"33 family emoji", repeatText(family, 33), "", false, "0/140", false},
        {"32 combined accents", repeatText(accented, 32), "", true, "0/140", false},
        {"32 jamo syllables", repeatText(hangul, 32), "", true, "0/140", false},
        {"bio of 140 Chinese", "a", repeatText("字", 140), true, "140/140", false},
        {"bio of 141 with emoji", "a", repeatText("字", 140) + "😀", false, "141/140", true},
        {"bio counted as typed", "a", "  x \n", true, "5/140", false},
    };
    for (const auto& c : table) {
        EXPECT_EQ(me::canSaveProfile(c.nickname, c.bio), c.canSave) << c.name;
        EXPECT_EQ(me::bioCounterText(c.bio), c.counter) << c.name;
        EXPECT_EQ(me::bioIsOverLimit(c.bio), c.over) << c.name;
    }
    // Both flags can be set at once, when a saved profile is being saved again, and then the
    // running save decides the title.
    EXPECT_EQ(me::saveButtonTitle(true, true), "保存中") << "saving wins";
    EXPECT_EQ(me::saveButtonTitle(false, true), "已保存");
    EXPECT_EQ(me::saveButtonTitle(false, false), "保存");
    MeProfile p;
    // A profile straight from its default constructor has no nickname and shows the placeholder.
    EXPECT_EQ(me::displayNickname(p), "我");
    p.nickname = "Ann";
    EXPECT_EQ(me::displayNickname(p), "Ann");
}

TEST(AvatarRules, AddressesLoadOnlyFromTheWebAndTilesShowTheFirstCharacter) {
    struct Case {
        std::string text;
        std::optional<std::string> address;
    };
    const std::vector<Case> table = {
        {"", std::nullopt},
        {" \n ", std::nullopt},
        {" https://example.test/a.jpg\n", "https://example.test/a.jpg"},
        {"HTTP://example.test/a.jpg", "HTTP://example.test/a.jpg"},
        {"/avatars/a.jpg", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"data:image/png;base64,AAAA", std::nullopt},
        {"http://[broken", std::nullopt},
    };
    for (const auto& c : table) EXPECT_EQ(me::avatarAddress(c.text), c.address) << c.text;
    // The tile takes one perceived character and leaves its case alone, so "alice" gives "a" and
    // not "A". Cutting by bytes or code points would split the family emoji and tear the accent
    // off its letter. An empty name gives an empty tile.
    for (const auto& [name, tile] : std::vector<std::pair<std::string, std::string>>{
             {"alice", "a"}, {"", ""}, {"👨‍👩‍👧 family", "👨‍👩‍👧"}, {"e\xCC\x81t\xC3\xA9", "e\xCC\x81"}, {"王小明", "王"}})
        EXPECT_EQ(me::letterTileText(name), tile) << name;
}

TEST(FriendListRules, TheQueryMatchesNicknamesOnlyIgnoringCaseAndUntrimmed) {
    // The second friend carries "alice" in the handle and the remark but not in the nickname, and
    // the third has no nickname at all. A search over more fields, or over the displayed name,
    // would therefore return extra ids below.
    const std::vector<FriendProfile> friends = {FriendProfile(1, "Alice Wong", "@al", "", "college"),
                                                FriendProfile(2, "bob", "@alice", "", "Alice's brother"),
                                                FriendProfile(3, "", "@empty", "", ""), FriendProfile(4, "Ängel", "", "", "")};
    auto ids = [&](const std::string& query) {
        std::vector<std::int64_t> out;
        for (const auto& f : me::filteredFriends(friends, query)) out.push_back(f.id);
        return out;
    };
    EXPECT_EQ(ids(""), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(ids("ALICE"), std::vector<std::int64_t>{1}) << "handles and remarks are not searched";
    // Only "Alice Wong" has a blank inside the nickname. If the query were trimmed it would be
    // empty and match all four friends.
    EXPECT_EQ(ids(" "), std::vector<std::int64_t>{1}) << "a blank is not trimmed away";
    // Ignoring case has to work beyond ASCII: the lower-case ä finds "Ängel".
    EXPECT_EQ(ids("äng"), std::vector<std::int64_t>{4});
    // The third friend is displayed as "用户 3", yet "3" does not find that row, because the search
    // reads the stored nickname.
    EXPECT_EQ(ids("3"), std::vector<std::int64_t>{}) << "an empty nickname is never found";
    EXPECT_EQ(me::friendDisplayName(friends[2]), "用户 3");
    EXPECT_EQ(me::friendDisplayName(friends[0]), "Alice Wong");
}

TEST(FriendRequestRules, SourcesAndPendingRows) {
    for (const auto& [source, text] : std::vector<std::pair<int, std::string>>{
             {1, "通过搜索添加"}, {2, "通过二维码添加"}, {0, "好友申请"}, {3, "好友申请"}, {-1, "好友申请"}})
        EXPECT_EQ(me::requestSourceText(source), text) << source;
    // The loop gives the ids 10, 9, 8, 7 and the statuses 0, 1, 2, 0. Status 0 is pending, which
    // leaves 10 and 7; the other two are handled. The ids fall on purpose for the order checks: a
    // function that sorted them upwards would return 7 before 10.
    std::vector<FriendRelationshipRequest> requests(4);
    for (int i = 0; i < 4; ++i) {
        requests[i].id = 10 - i;
        requests[i].status = i == 1 ? 1 : (i == 2 ? 2 : 0);
    }
    const auto pending = me::pendingRequests(requests);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, 10) << "in the store's order";
    EXPECT_EQ(pending[1].id, 7);
    const auto handled = me::handledRequests(requests);
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].id, 9) << "in the store's order";
    EXPECT_EQ(handled[1].id, 8);
    // Only 1 and 2 have an outcome of their own; other values, negative ones included, get the
    // neutral "已处理".
    for (const auto& [status, text] : std::vector<std::pair<int, std::string>>{{1, "已通过"}, {2, "已拒绝"}, {3, "已处理"}, {-1, "已处理"}})
        EXPECT_EQ(me::requestOutcomeText(status), text) << status;
}

TEST(RelativeTimeText, TheLargestWholeUnitAgoOrAhead) {
    const Date now(1'700'000'000);
    struct Case {
        double offset;
        std::string text;
    };
    // Units are cut down, not rounded: 3599 seconds are 59 minutes, 8 days are 1 week, and 400
    // days are 1 year. The larger unit takes over as soon as one whole unit is reached, so 60
    // seconds already read as a minute, and 61 days read as months rather than weeks. An offset of
    // exactly zero counts as ahead and ends in "后".
    for (const auto& c : std::vector<Case>{{0, "0秒钟后"},
                                           {-59, "59秒钟前"},
                                           {-60, "1分钟前"},
                                           {-3599, "59分钟前"},
                                           {-7200, "2小时前"},
                                           {-86400 * 3, "3天前"},
                                           {-86400 * 8, "1周前"},
                                           {-86400 * 61, "2个月前"},
                                           {-86400 * 400, "1年前"},
                                           {3600, "1小时后"}})
        EXPECT_EQ(relativeTimeText(now.addingTimeInterval(c.offset), now), c.text) << c.offset;
}

TEST(TagRules, DistinctTagsInScalarOrderCountedOncePerFriend) {
    auto withTags = [](std::int64_t id, std::vector<std::string> tags) { return FriendProfile(id, "n", "", "", "", std::move(tags)); };
    // Two spellings of the same letter, with different bytes. They have to be counted as one tag.
    const std::string composed = "\xC3\xA9", decomposed = "e\xCC\x81";
    const auto counts = me::tagCounts({withTags(1, {"家人", "Work", "work", " work", "家人"}), withTags(2, {"work", "2024", composed}),
                                       withTags(3, {"家人", "", decomposed}), withTags(4, {})});
    // "家人" stands twice on the first friend and once on the third, which makes 2, and the two
    // spellings of the accented letter also add up to 2. "Work", "work" and " work" remain three
    // tags, since neither case nor blanks are evened out, and an empty tag is kept as well. The
    // order follows code points: blank, digit, capital, small letter, accented letter, Chinese.
    const std::vector<std::pair<std::string, int>> expected = {{"", 1},     {" work", 1}, {"2024", 1}, {"Work", 1},
                                                               {"work", 2}, {composed, 2}, {"家人", 2}};
    EXPECT_EQ(counts, expected);
    EXPECT_TRUE(me::tagCounts({withTags(1, {}), withTags(2, {})}).empty());
}

TEST(SettingsPageRules, NotificationTitlesAndTheResetStateLine) {
    // "vibrate" has no title of its own, so the key itself is returned rather than an empty text.
    for (const auto& [key, title] : std::vector<std::pair<std::string, std::string>>{{"badge", "角标未读数"}, {"mentions", "@我提醒"},
                                                                                     {"messagePreview", "通知预览"}, {"moments", "朋友圈提醒"},
                                                                                     {"pinnedChats", "置顶会话提醒"}, {"sound", "声音"},
                                                                                     {"vibrate", "vibrate"}})
        EXPECT_EQ(me::notificationTitle(key), title);
    using R = IdentityResetState;
    // The blocked state carries a reason, which the line shows in quotes and parentheses; the
    // other states read as their bare names.
    for (const auto& [state, text] : std::vector<std::pair<R, std::string>>{
             {R::idle(), "idle"},
             {R::irreversibleNoticeShown(), "irreversibleNoticeShown"},
             {R::secondConfirmationRequired(), "secondConfirmationRequired"},
             {R::completed(), "completed"},
             {R::blocked("identity_reset_unavailable"), "blocked(\"identity_reset_unavailable\")"}})
        EXPECT_EQ(me::resetStateText(state), text);
}

TEST(ScannedCodeRoute, TextsAreSortedByTheirExactPrefixAndARepeatIsIgnored) {
    struct Case {
        std::string text;
        std::string state;
        std::optional<std::string> error;
        bool lookup;
    };
    const std::vector<Case> table = {
        {"zunora://user/42?id=@a", "已识别好友码", std::nullopt, true},
        {"zunora://user/", "已识别好友码", std::nullopt, true},
        {"zunora://group/7", "已识别群二维码", "群二维码入口暂未接入服务端", false},
        {"zunora://mini/app", "已识别二维码", "该二维码不是好友添加码", false},
        {"http://example.test", "已识别二维码", "该二维码不是好友添加码", false},
        {"https://example.test", "已识别二维码", "该二维码不是好友添加码", false},
        {"HTTPS://example.test", "二维码格式不支持", "无法识别为 Zunora 二维码", false},
        {"ZUNORA://user/42", "二维码格式不支持", "无法识别为 Zunora 二维码", false},
        {" zunora://user/42", "二维码格式不支持", "无法识别为 Zunora 二维码", false},
        {"hello", "二维码格式不支持", "无法识别为 Zunora 二维码", false},
    };
    for (const auto& c : table) EXPECT_EQ(scannedCodeRoute(c.text), (ScannedCodeRoute{c.state, c.error, c.lookup})) << c.text;

    // The router compares a text only with the one just before it. B in between makes A count as
    // new again, so this is not a memory of all the texts seen.
    ScannedCodeRouter router;
    EXPECT_TRUE(router.route("A"));
    EXPECT_FALSE(router.route("A")) << "the same text again changes nothing";
    EXPECT_TRUE(router.route("B"));
    EXPECT_TRUE(router.route("A")) << "A, B, A: all three handled";
}

} // namespace

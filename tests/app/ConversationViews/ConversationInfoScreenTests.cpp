/*
 * Drives the chat information pages in a test host and checks what they show, what they write to
 * the conversation store and what they ask of a scripted server. A test builds the fixture, seeds
 * or creates a conversation, opens the flow on it and then taps and types by accessibility
 * identifier. The page and the test share one store, so a change can be made on either side and
 * read on the other. After a change made directly in the store, or an action the server answers,
 * the host has to settle before the page is read. The assets list is tested apart from all this,
 * in a small page of its own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Info/ConversationInfoFlow.hpp"
#include "app/Conversation/Info/ConversationAssetsScreen.hpp"
#include "app/Conversation/Info/ConversationResourceScreen.hpp"
#include "app/Conversation/Info/DirectChatInfoScreen.hpp"
#include "platform/ui/Node.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::convtest;

namespace {

// The signed-in user, the other person in the direct chat, and that chat. The groups made below
// use members 11, 12 and 1, so no two people share an id.
constexpr std::int64_t kInfoMe = 7;
constexpr std::int64_t kInfoPeer = 8;
constexpr std::int64_t kInfoChat = 42;

ChatParticipant participant(std::int64_t id, std::string nickname, std::string handle) {
    return ChatParticipant{id, std::move(nickname), std::move(handle), "", false, false};
}

// Visits a node before its children and the children in order, so the names come out in tree
// order. It appends to the vector without clearing it.
void collectSymbols(const Node& n, std::vector<std::string>& out) {
    if (!n.symbol.empty()) out.emplace_back(n.symbol.view());
    for (const auto& c : n.children) collectSymbols(*c, out);
}

// The information flow of one chat, signed in as user 7 against a scripted server.
struct InfoFixture {
    // Members are destroyed from the bottom up, so the host goes before the flow, store and server
    // handles declared above it. The store support comes first because the constructor body uses
    // it to make the store.
    StoreFixture stores;
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
    std::shared_ptr<ConversationStore> store;
    std::shared_ptr<ConversationInfoFlow> flow;
    std::unique_ptr<TestHost> host;
    // Counts the calls of the flow's close callback, so a test can tell one close from none or
    // two.
    int closed = 0;

    // Without arguments the store holds a single direct chat with no messages. Signing in as user
    // 7 is the last step, after the rows and messages are in place.
    explicit InfoFixture(std::vector<ConversationSummary> rows = {directRow(kInfoChat, "小明", kInfoPeer)}, std::vector<ChatMessage> messages = {}) {
        store = stores.makeStore(std::move(rows), std::move(messages), server);
        store->attach(server, kInfoMe, nullptr);
    }
    // A group of the user (its owner) with Ann, "BOB smith" and the user whose id is 1.
    ConversationSummary makeGroup(ConversationKind kind = ConversationKind::group) {
        // The group lists the user first and then these three in this order. Tests index into that
        // list: 0 is the user, 1 Ann, 2 BOB smith and 3 Uno.
        const std::vector<ChatParticipant> others{participant(11, "Ann", "user_11"), participant(12, "BOB smith", "user_12"),
                                                  participant(1, "Uno", "user_1")};
        auto row = kind == ConversationKind::group ? store->createGroup("项目组", others) : store->createDiscussion("午饭", others);
        EXPECT_TRUE(row.has_value());
        return *row;
    }
    // Opening again replaces the flow and the host but keeps the store, so a second page starts
    // fresh over the same data. The callback captures this fixture, which therefore must stay
    // where it is while the flow lives.
    void open(const ConversationSummary& c) {
        flow = std::make_shared<ConversationInfoFlow>(c, store, [this] { ++closed; });
        // Tall enough that every row of the long group page is drawn.
        host = std::make_unique<TestHost>(flow, EnvironmentValues{}, HostConfig{.viewportHeight = 20000});
        host->settle();
    }
    // The group's information page, then its management page.
    void openManagement(const ConversationSummary& c) {
        open(c);
        tap("GroupInfoManagementLink");
    }
    // Gives an empty string when the screen has no navigation title, so a missing title shows up
    // as a failed comparison.
    std::string title(const std::string& screen) const {
        const auto* m = host->get(Query::byId(screen)).mod(ModKind::navigationTitle);
        return m ? m->arg("title") : std::string();
    }
    std::vector<std::string> symbolsOf(const std::string& id) const {
        std::vector<std::string> out;
        collectSymbols(host->get(Query::byId(id)), out);
        return out;
    }
    bool has(const std::string& id) const { return host->exists(Query::byId(id)); }
    // A failed assertion here leaves this helper only, and the calling test runs on. The dump of
    // the tree shows what was on the page at that moment. Tests that expect a tap to be refused
    // call the host directly instead.
    void tap(const std::string& id) { ASSERT_TRUE(host->tap(Query::byId(id))) << id << "\n" << host->dump(); }
    std::vector<std::string> groupTexts(std::int64_t id) const { return texts(store->visibleMessages(id)); }
    const std::vector<ChatParticipant>& members(std::int64_t id) const { return store->groupMembers().at(id); }
};

bool contains(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

} // namespace

TEST(ConversationInfo, TheGroupFlagAloneChoosesThePage) {
    struct Case {
        ConversationKind kind;
        bool isGroup;
        const char* screen;
    };
    // The first three rows set the kind and the flag against each other: a direct chat flagged as
    // a group gets the group page, and a group or discussion without the flag gets the direct one.
    const Case table[] = {{ConversationKind::direct, true, "GroupInfoScreen"},
                          {ConversationKind::group, false, "DirectChatInfoScreen"},
                          {ConversationKind::discussion, false, "DirectChatInfoScreen"},
                          {ConversationKind::group, true, "GroupInfoScreen"}};
    for (const auto& c : table) {
        auto row = directRow(kInfoChat, "会话", kInfoPeer);
        row.kind = c.kind;
        row.isGroup = c.isGroup;
        // Each case has its own fixture, so the close count starts at 0 and must end at exactly 1.
        InfoFixture f({row});
        f.open(row);
        EXPECT_TRUE(f.has(c.screen)) << c.screen;
        f.tap("ChatInfoClose");
        EXPECT_EQ(f.closed, 1);
    }
}

TEST(ConversationInfo, DirectSettingsFollowTheStoreAndClearAtOnce) {
    InfoFixture f({directRow(kInfoChat, "小明", kInfoPeer)}, {textRow(1, kInfoChat, "你好")});
    f.open(*findConversation(*f.store, kInfoChat));
    EXPECT_EQ(f.title("DirectChatInfoScreen"), "聊天设置");
    EXPECT_EQ(f.host->valueOf(Query::byId("DirectChatInfoName")), "小明");
    EXPECT_TRUE(contains(f.symbolsOf("DirectChatInfoPin"), "circle"));

    f.tap("DirectChatInfoPin");
    EXPECT_TRUE(findConversation(*f.store, kInfoChat)->isPinned);
    EXPECT_TRUE(contains(f.symbolsOf("DirectChatInfoPin"), "checkmark.circle.fill"));
    f.tap("DirectChatInfoPin");
    EXPECT_FALSE(findConversation(*f.store, kInfoChat)->isPinned);
    // A change made elsewhere shows too: the switch reads the store's row.
    f.store->toggleMute(kInfoChat);
    // The toggle did not pass through the host, so the page has to be brought up to date before
    // its symbol is read.
    f.host->settle();
    EXPECT_TRUE(contains(f.symbolsOf("DirectChatInfoMute"), "checkmark.circle.fill"));

    // This is a copy, so it can reveal any change in the rows after the two taps. The result of
    // each tap is ignored: what counts is that the audio and video rows neither alter a
    // conversation nor push a page.
    const auto before = f.store->conversations();
    f.host->tap(Query::byId("DirectChatInfoAudio"));
    f.host->tap(Query::byId("DirectChatInfoVideo"));
    EXPECT_EQ(f.store->conversations(), before);
    EXPECT_TRUE(f.flow->path().empty());

    // One tap clears the chat with no question in between. The list row then carries a sentence
    // saying so in place of the last message, and the page stays open.
    f.tap("DirectChatInfoClear");
    EXPECT_TRUE(f.store->visibleMessages(kInfoChat).empty());
    EXPECT_EQ(findConversation(*f.store, kInfoChat)->preview, "聊天记录已清空");
    EXPECT_TRUE(f.has("DirectChatInfoScreen"));
}

// The safety code both people compare: in groups of digits once the chat's key was used, a plain
// word before; a changed key shows its new code at once.
TEST(ConversationInfo, DirectSettingsShowTheSafetyCodeOfThePeersKey) {
    InfoFixture f;
    f.open(*findConversation(*f.store, kInfoChat));
    EXPECT_FALSE(f.has("DirectChatInfoSafetyCode"));
    EXPECT_EQ(f.host->valueOf(Query::byId("DirectChatInfoNoSafetyCode")), DirectChatInfoScreen::noSafetyCodeText);

    std::string digits;
    // Repeats 0 to 9 six times. Sixty digits make twelve groups of five, shown as three lines of
    // four, and the running pattern would expose a lost or misplaced digit.
    for (int i = 0; i < 60; ++i) digits += static_cast<char>('0' + i % 10);
    f.store->notePeerKey(PeerKeyUse{kInfoChat, kInfoPeer, digits, false});
    f.host->settle();
    ASSERT_TRUE(f.has("DirectChatInfoSafetyCode")) << f.host->dump();
    EXPECT_EQ(f.host->valueOf(Query::byId("DirectChatInfoSafetyCode")),
              "01234 56789 01234 56789\n01234 56789 01234 56789\n01234 56789 01234 56789");
    EXPECT_FALSE(f.has("DirectChatInfoNoSafetyCode"));
    EXPECT_TRUE(f.host->exists(Query::byText(DirectChatInfoScreen::safetyCodeFooter)));

    // Another peer's code is not this chat's.
    f.store->notePeerKey(PeerKeyUse{99, kInfoPeer + 1, std::string(60, '9'), false});
    f.store->notePeerKey(PeerKeyUse{kInfoChat, kInfoPeer, std::string(60, '3'), true});
    f.host->settle();
    // Both codes have arrived by now. Threes on the page mean the new code of this chat replaced
    // the old one; nines would mean the other chat's code had leaked in.
    EXPECT_EQ(f.host->valueOf(Query::byId("DirectChatInfoSafetyCode")),
              "33333 33333 33333 33333\n33333 33333 33333 33333\n33333 33333 33333 33333");

    // A kept key the server stops giving leaves no code, and the page does not call the chat unencrypted.
    f.store->notePeerKey(PeerKeyUse{kInfoChat, kInfoPeer, "", false, true});
    f.host->settle();
    EXPECT_FALSE(f.has("DirectChatInfoSafetyCode"));
    // The same element carries either sentence, so its presence alone proves little. The text must
    // now be the one for an unconfirmed key, not the one shown before any key was used.
    EXPECT_EQ(f.host->valueOf(Query::byId("DirectChatInfoNoSafetyCode")), DirectChatInfoScreen::unconfirmedKeyText);
}

TEST(ConversationInfo, GroupAndDiscussionLayouts) {
    struct Case {
        ConversationKind kind;
        const char* title;
        bool announcementEditor;
        bool dissolve;
        bool convert;
    };
    // The two kinds are opposites on three rows: a group has the announcement editor and can be
    // dissolved, a discussion has neither but can be converted. Leaving is offered in both. The
    // subtitle says 4 because the user counts along with the three others.
    for (const auto& c : {Case{ConversationKind::group, "群资料", true, true, false},
                          Case{ConversationKind::discussion, "讨论资料", false, false, true}}) {
        InfoFixture f;
        auto group = f.makeGroup(c.kind);
        f.open(group);
        EXPECT_EQ(f.title("GroupInfoScreen"), c.title);
        EXPECT_EQ(f.has("GroupInfoAnnouncementField"), c.announcementEditor);
        EXPECT_EQ(f.has("GroupInfoDissolve"), c.dissolve);
        EXPECT_EQ(f.has("GroupInfoConvert"), c.convert);
        EXPECT_TRUE(f.has("GroupInfoLeave"));
        EXPECT_EQ(f.host->valueOf(Query::byId("GroupInfoSubtitle")),
                  std::string(c.kind == ConversationKind::group ? "群聊" : "快速讨论") + " · 4 位成员");
    }
}

TEST(ConversationInfo, TheUsersNicknameInTheGroupNamesThemThere) {
    InfoFixture f;
    auto group = f.makeGroup();
    auto other = f.makeGroup();
    f.openManagement(group);
    // The tap must be refused while no nickname has been typed.
    EXPECT_FALSE(f.host->tap(Query::byId("GroupManagementSaveNickname"))) << "nothing to save";
    ASSERT_TRUE(f.host->type(Query::byId("GroupManagementNickname"), "老王"));
    f.tap("GroupManagementSaveNickname");
    ASSERT_TRUE(f.host->goBack());
    const auto own = std::to_string(kInfoMe);
    EXPECT_TRUE(f.host->exists(Query::byText("老王")));
    // Searching for the new nickname has to find the user's row, so the filter works on the name
    // shown in this group, not on the stored entry, which still says "我".
    EXPECT_TRUE(f.host->type(Query::byId("GroupInfoMemberSearch"), "老王"));
    EXPECT_TRUE(f.has("GroupInfoMember-" + own));
    EXPECT_FALSE(f.has("GroupInfoMember-11"));
    f.tap("GroupInfoManagementLink");
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupManagementNickname")), "老王");
    ASSERT_TRUE(f.host->goBack());
    f.tap("GroupInfoMembersLink");
    f.tap("GroupMember-" + own);
    EXPECT_TRUE(f.host->exists(Query::byText("老王")));
    // The stored list keeps its entry; another group does not take the nickname.
    EXPECT_EQ(f.members(group.id)[0].nickname, "我");
    // Same store, other group: the nickname belongs to one conversation, not to the user as a
    // whole.
    f.open(other);
    EXPECT_FALSE(f.host->exists(Query::byText("老王")));
}

TEST(ConversationInfo, AGroupMadeElsewhereCountsAsTheServerDoes) {
    auto row = directRow(kInfoChat, "别人的群", 0);
    row.kind = ConversationKind::group;
    row.isGroup = true;
    // The test gives the store no member list for this row, so the 5 in the subtitle can come only
    // from the count carried by the row. Counting listed members would give a different number.
    row.memberCount = 5;
    InfoFixture f({row});
    f.open(row);
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupInfoSubtitle")), "群聊 · 5 位成员");
}

TEST(ConversationInfo, GroupSwitchesAndAnnouncementStartFromTheStore) {
    InfoFixture f;
    auto group = f.makeGroup();
    // Both values are set against their starting state, where inviting is on and renaming is off.
    // A page that showed its own defaults instead of the store's values would fail on these two
    // switches.
    f.store->setGroupPermission(ConversationPermissionKey::memberRename, true, group.id);
    f.store->setGroupPermission(ConversationPermissionKey::memberInvite, false, group.id);
    f.store->updateGroupAnnouncement("已有公告", group.id);
    f.open(group);
    struct Case {
        const char* id;
        const char* value;
    };
    for (const auto& c : {Case{"GroupInfoAllowInvite", "off"}, Case{"GroupInfoAllowRename", "on"}, Case{"GroupInfoAdminAnnouncement", "off"},
                          Case{"GroupInfoAdminFiles", "off"}})
        EXPECT_EQ(f.host->valueOf(Query::byId(c.id)), c.value) << c.id;
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupInfoAnnouncementField")), "已有公告");

    // Checked on both sides: the switch has to write the permission to the store, and the page has
    // to show the new value afterwards.
    ASSERT_TRUE(f.host->toggle(Query::byId("GroupInfoAdminFiles")));
    EXPECT_TRUE(f.store->groupPermission(group.id, ConversationPermissionKey::adminFileManageOnly));
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupInfoAdminFiles")), "on");

    // The spaces at both ends must survive. The announcement is stored as typed, and the line
    // added to the chat quotes it with the same spaces.
    ASSERT_TRUE(f.host->type(Query::byId("GroupInfoAnnouncementField"), "  周五 发版  "));
    f.tap("GroupInfoPublish");
    EXPECT_EQ(f.store->groupAnnouncements().at(group.id), "  周五 发版  ");
    EXPECT_EQ(f.groupTexts(group.id).back(), "群公告已更新：  周五 发版  （仅本机）");
}

TEST(ConversationInfo, MemberSearchBadgesAndRemoveControls) {
    InfoFixture f;
    auto group = f.makeGroup();
    // After these two calls there is one member of each sort to look at: Ann is the owner, BOB
    // smith an admin, and the user and Uno are plain members.
    f.store->setMemberAdmin(12, group.id, true);
    f.store->transferGroupOwner(11, group.id);  // the user is a plain member now
    f.open(group);

    // The owner and the user have no remove control; the user whose id is 1 is just a member.
    EXPECT_FALSE(f.has("GroupInfoRemove-11"));
    EXPECT_FALSE(f.has("GroupInfoRemove-" + std::to_string(kInfoMe)));
    EXPECT_TRUE(f.has("GroupInfoRemove-12"));
    EXPECT_TRUE(f.has("GroupInfoRemove-1"));
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupInfoBadge-11")), "群主");
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupInfoBadge-12")), "管理员");
    EXPECT_FALSE(f.has("GroupInfoBadge-1"));
    EXPECT_TRUE(f.host->exists(Query::byLabel("移除BOB smith")));

    struct Case {
        const char* query;
        std::vector<std::int64_t> shown;
    };
    // This page trims and ignores case, so "  bob S " becomes "bob s" and finds "BOB smith", and a
    // blank query keeps all four. "USER_1" is contained in the handles user_11, user_12 and
    // user_1, but does not find the user's own row.
    const Case table[] = {{"   ", {kInfoMe, 11, 12, 1}}, {"  bob S ", {12}}, {"USER_1", {11, 12, 1}}, {"ann", {11}}};
    for (const auto& c : table) {
        ASSERT_TRUE(f.host->type(Query::byId("GroupInfoMemberSearch"), c.query));
        for (std::int64_t id : {kInfoMe, std::int64_t{11}, std::int64_t{12}, std::int64_t{1}})
            EXPECT_EQ(f.has("GroupInfoMember-" + std::to_string(id)),
                      std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end())
                << '"' << c.query << "\" member " << id;
    }
    // The last query, "ann", hides Uno's row, so the field has to be emptied before the remove
    // control can be tapped.
    ASSERT_TRUE(f.host->type(Query::byId("GroupInfoMemberSearch"), ""));
    f.tap("GroupInfoRemove-1");
    // Removing Uno shows in three places: the stored list shrinks from 4 to 3, a line is added to
    // the chat, and the subtitle counts again.
    EXPECT_EQ(f.members(group.id).size(), 3u);
    EXPECT_EQ(f.groupTexts(group.id).back(), "已移除 Uno（仅本机）");
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupInfoSubtitle")), "群聊 · 3 位成员");
}

TEST(ConversationInfo, MembersPageAndMemberDetail) {
    InfoFixture f;
    auto group = f.makeGroup();
    f.open(group);
    f.tap("GroupInfoMembersLink");
    ASSERT_TRUE(f.has("GroupMembersScreen"));
    EXPECT_EQ(f.title("GroupMembersScreen"), "群成员");
    // The creator of the group is its owner, so the user's own row bears the owner badge.
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupMemberBadge-" + std::to_string(kInfoMe))), "群主");
    // Taken as typed: a lone space keeps only "BOB smith".
    ASSERT_TRUE(f.host->type(Query::byId("GroupMembersSearch"), " "));
    EXPECT_TRUE(f.has("GroupMember-12"));
    EXPECT_FALSE(f.has("GroupMember-11"));
    EXPECT_FALSE(f.has("GroupMember-" + std::to_string(kInfoMe)));

    f.tap("GroupMember-12");
    ASSERT_TRUE(f.has("GroupMemberDetailScreen"));
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupMemberRole")), "成员");
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupMemberDeviceOnlyNote")), "此更改只保存在本机") << "under the role and removal rows";
    f.tap("GroupMemberAdmin");
    // Position 2 is BOB smith, after the user and Ann.
    EXPECT_TRUE(f.members(group.id)[2].isAdmin);
    EXPECT_EQ(f.groupTexts(group.id).back(), "已将 BOB smith 设为管理员（仅本机）");
    // The card follows: the new role shows, and the same button now takes it back.
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupMemberRole")), "管理员");
    EXPECT_TRUE(f.host->exists(Query::byText("取消管理员")));
    f.tap("GroupMemberAdmin");
    EXPECT_FALSE(f.members(group.id)[2].isAdmin);
    EXPECT_EQ(f.groupTexts(group.id).back(), "已取消 BOB smith 的管理员（仅本机）");
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupMemberRole")), "成员");
    f.tap("GroupMemberRemove");
    EXPECT_EQ(f.groupTexts(group.id).back(), "已移除 BOB smith（仅本机）");

    // The owner's page (the user's own) offers only the private chat.
    ASSERT_TRUE(f.host->goBack());
    // The lone space would keep the user's own row out of the list, so the query is cleared before
    // that row is tapped.
    ASSERT_TRUE(f.host->type(Query::byId("GroupMembersSearch"), ""));
    f.tap("GroupMember-" + std::to_string(kInfoMe));
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupMemberRole")), "群主");
    EXPECT_FALSE(f.has("GroupMemberAdmin"));
    EXPECT_FALSE(f.has("GroupMemberRemove"));
    EXPECT_TRUE(f.has("GroupMemberMessage"));
    EXPECT_FALSE(f.has("GroupMemberDeviceOnlyNote")) << "a private chat changes nothing of the group";
}

TEST(ConversationInfo, PermissionsKeepSixKeysAfterTheFirstTapAndOwnershipMoves) {
    InfoFixture f;
    auto group = f.makeGroup();
    auto other = f.makeGroup();
    f.openManagement(group);
    for (const char* note : {"GroupManagementNicknameNote", "GroupManagementPermissionsNote"})
        EXPECT_EQ(f.host->valueOf(Query::byId(note)), "此更改只保存在本机") << note;
    f.tap("GroupManagementPermissions");
    ASSERT_TRUE(f.has("GroupPermissionsScreen"));
    EXPECT_TRUE(contains(f.symbolsOf("GroupPermission-muteAll"), "speaker.slash"));
    f.tap("GroupPermission-muteAll");
    // A reference into the store, not a copy, read after the first tap has created the entry for
    // this group.
    const auto& stored = f.store->groupPermissions().at(group.id);
    // A single tap stores the whole set, not just the key that was tapped. Mute-all is on because
    // of the tap, inviting and join approval are on from the start, and the other three are stored
    // as off.
    EXPECT_EQ(stored.size(), 6u);
    for (auto [key, on] : stored)
        EXPECT_EQ(on, key == ConversationPermissionKey::muteAll || key == ConversationPermissionKey::memberInvite ||
                          key == ConversationPermissionKey::joinApproval);
    EXPECT_TRUE(contains(f.symbolsOf("GroupPermission-muteAll"), "checkmark.circle.fill"));
    // The second group has no entry at all, so neither the tap nor showing the page touches other
    // groups.
    EXPECT_FALSE(f.store->groupPermissions().contains(other.id));

    ASSERT_TRUE(f.host->goBack());
    f.tap("GroupManagementTransfer");
    ASSERT_TRUE(f.has("GroupTransferOwnerScreen"));
    // Candidates are the members who do not own the group. The list follows the transfer while the
    // page stays open: at first the user is missing, and afterwards Ann is missing and the user is
    // listed.
    EXPECT_FALSE(f.has("GroupTransferCandidate-" + std::to_string(kInfoMe))) << "the owner is not a candidate";
    f.tap("GroupTransferCandidate-11");
    EXPECT_TRUE(f.members(group.id)[1].isOwner);
    EXPECT_FALSE(f.members(group.id)[0].isOwner);
    EXPECT_EQ(f.groupTexts(group.id).back(), "群主已转让给 Ann（仅本机）");
    EXPECT_TRUE(f.has("GroupTransferCandidate-" + std::to_string(kInfoMe)));
    EXPECT_FALSE(f.has("GroupTransferCandidate-11"));
}

TEST(ConversationInfo, AnnouncementPageStartsFromTheStoreAndInventsNoHistory) {
    InfoFixture f;
    auto group = f.makeGroup();
    f.open(group);
    f.tap("GroupInfoAnnouncementLink");
    ASSERT_TRUE(f.has("GroupAnnouncementScreen"));
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupAnnouncementEditor")), "");
    EXPECT_FALSE(f.host->tap(Query::byId("GroupAnnouncementPublish"))) << "nothing to publish";
    EXPECT_FALSE(f.has("GroupAnnouncementCurrent"));
    EXPECT_FALSE(f.host->exists(Query::byText("张三发布了群公告")));

    // Spaces and a line break alone count as nothing to publish, although a real text keeps its
    // outer spaces when it is stored.
    ASSERT_TRUE(f.host->type(Query::byId("GroupAnnouncementEditor"), " \n "));
    EXPECT_FALSE(f.host->tap(Query::byId("GroupAnnouncementPublish")));
    ASSERT_TRUE(f.host->type(Query::byId("GroupAnnouncementEditor"), "  今晚 8 点  "));
    f.tap("GroupAnnouncementPublish");
    // The second tap succeeds because the text stays in the editor after publishing. Publishing
    // the same text again is not filtered out, so the chat gets the line twice.
    f.tap("GroupAnnouncementPublish");
    EXPECT_EQ(f.store->groupAnnouncements().at(group.id), "  今晚 8 点  ");
    const auto shown = f.groupTexts(group.id);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "群公告已更新：  今晚 8 点  （仅本机）"), 2);
    // The page shows the announcement line without the closing "（仅本机）" that the line in the chat
    // carries.
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupAnnouncementCurrent")), "群公告已更新：  今晚 8 点  ");
}

TEST(ConversationInfo, LeaveAndDissolveFollowTheServersAnswer) {
    InfoFixture f;
    auto group = f.makeGroup();
    f.open(group);
    // A refusal by the server must leave the group as it was: not marked as left, no notice, still
    // 4 members. The wording tells the two failures apart, since a refused request says so while a
    // network error asks the user to try later.
    f.server->failures.emplace("leaveGroup", ZunoError::server(409, "group.leave.ownerMustTransfer"));
    f.tap("GroupInfoLeave");
    f.host->settle();
    EXPECT_EQ(f.server->count("leaveGroup"), 1u);
    EXPECT_FALSE(f.store->leftGroupIDs().contains(group.id));
    EXPECT_FALSE(f.has("GroupInfoLeftNotice"));
    EXPECT_EQ(f.groupTexts(group.id).back(), "退出群聊失败：服务器拒绝了此操作。") << "a refusal is no reason to try again";
    EXPECT_EQ(f.members(group.id).size(), 4u);
    f.server->failures.clear();
    f.server->failures.emplace("leaveGroup", ZunoError::network("down"));
    f.tap("GroupInfoLeave");
    f.host->settle();
    EXPECT_EQ(f.groupTexts(group.id).back(), "退出群聊失败，请稍后重试。");
    EXPECT_FALSE(f.store->leftGroupIDs().contains(group.id));

    f.server->failures.clear();
    // With no failure scripted the request goes through, and only now do the notice, the new
    // preview and the shorter member list appear.
    f.tap("GroupInfoLeave");
    f.host->settle();
    EXPECT_TRUE(f.has("GroupInfoLeftNotice"));
    EXPECT_EQ(findConversation(*f.store, group.id)->preview, "你已退出群聊");
    // The user's own entry goes, not the user whose id is 1.
    std::vector<std::int64_t> left;
    for (const auto& m : f.members(group.id)) left.push_back(m.id);
    EXPECT_EQ(left, (std::vector<std::int64_t>{11, 12, 1}));

    // The page stays open after its conversation has left the store, so it has to draw without a
    // row. The count falls to 0, not to the 3 members that were left, and the mute symbol returns
    // to the plain bell.
    f.tap("GroupInfoDissolve");
    f.host->settle();
    EXPECT_EQ(f.server->count("deleteGroup"), 1u);
    EXPECT_EQ(findConversation(*f.store, group.id), nullptr);
    EXPECT_EQ(f.host->valueOf(Query::byId("GroupInfoSubtitle")), "群聊 · 0 位成员");
    EXPECT_TRUE(contains(f.symbolsOf("GroupInfoMute"), "bell"));
}

TEST(ConversationInfo, InChatSearchFollowsEachKeystroke) {
    // This text would match "HELLO", a lone space and "deleted", so any query that shows message 3
    // proves the search is reading messages deleted on this device.
    auto deleted = textRow(3, kInfoChat, "hello deleted");
    deleted.locallyDeleted = true;
    auto photo = textRow(4, kInfoChat, "");
    photo.kind = MessageKind::photo;
    InfoFixture f({directRow(kInfoChat, "小明", kInfoPeer)},
                  {textRow(1, kInfoChat, "Hello there"), textRow(2, kInfoChat, "mine", MessageOwner::mine), deleted, photo});
    f.open(*findConversation(*f.store, kInfoChat));
    f.tap("DirectChatInfoSearch");
    ASSERT_TRUE(f.has("ChatSearchScreen"));
    EXPECT_EQ(f.title("ChatSearchScreen"), "查找聊天内容");
    EXPECT_TRUE(f.host->get(Query::byId("ChatSearchField")).focusIsSet()) << "the search opens with the keyboard in its field";
    struct Case {
        const char* query;
        std::vector<std::int64_t> shown;
    };
    // The query is used as typed: a lone space finds "Hello there" but neither "mine" nor the
    // photo, whose tag has no space. The photo is found by the word in its tag because its own
    // text is empty.
    const Case table[] = {{"", {1, 2, 4}}, {"图片", {4}}, {" ", {1}}, {"HELLO", {1}}, {"deleted", {}}, {"nothing", {}}};
    for (const auto& c : table) {
        ASSERT_TRUE(f.host->type(Query::byId("ChatSearchField"), c.query));
        for (std::int64_t id : {1, 2, 3, 4})
            EXPECT_EQ(f.has("ChatSearchResult-" + std::to_string(id)), std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end())
                << '"' << c.query << "\" message " << id;
    }
    // Emptying the field brings back messages from both sides, so the captions for sent and
    // received can be checked together.
    ASSERT_TRUE(f.host->type(Query::byId("ChatSearchField"), ""));
    EXPECT_TRUE(f.host->exists(Query::byText("我发送")));
    EXPECT_TRUE(f.host->exists(Query::byText("对方发送")));
}

TEST(ConversationInfo, ResourceListsCarryTheirTitleInTheIdentifier) {
    // The photo is the chat's only message. It has to appear under pictures and videos and stay
    // out of links and locations, which makes one list filled and the other empty.
    auto photo = textRow(5, kInfoChat, "");
    photo.kind = MessageKind::photo;
    InfoFixture f({directRow(kInfoChat, "小明", kInfoPeer)}, {photo});
    f.open(*findConversation(*f.store, kInfoChat));
    f.tap("DirectChatInfoLinks");
    // Both lists are the same kind of screen, and the title at the end of the identifier is what
    // tells them apart.
    ASSERT_TRUE(f.has("ConversationResourceScreen-链接和位置"));
    EXPECT_EQ(f.title("ConversationResourceScreen-链接和位置"), "链接和位置");
    EXPECT_TRUE(f.host->get(Query::byId("ConversationResourceScreen-链接和位置")).children.front()->children.empty())
        << "an empty list and no placeholder";
    ASSERT_TRUE(f.host->goBack());
    f.tap("DirectChatInfoMedia");
    ASSERT_TRUE(f.has("ConversationResourceScreen-图片和视频"));
    EXPECT_TRUE(f.host->exists(Query::byText("[图片]")));
    EXPECT_TRUE(f.host->exists(Query::byText("对方发送")));
}

// The assets list as a page would push it: one row per name, each with the shared icon tile and
// the same caption, under the given title.
TEST(ConversationInfo, AssetsListShowsEveryNameUnderOneIconAndCaption) {
    // Wraps the screen in a component with its own navigation stack so that the host can show it.
    // The body is asked of the screen again at each drawing.
    struct Page : Component {
        ConversationAssetsScreen screen;
        explicit Page(ConversationAssetsScreen s) : screen(std::move(s)) {}
        View body() override { return NavigationStack(screen.body()); }
    };
    TestHost host(std::make_shared<Page>(ConversationAssetsScreen{"共享资料", {"周报.pdf", "合同扫描件", "团建照片"}, "folder"}));
    host.settle();
    // Found by kind, because this list has no identifier to search for, as is checked below.
    const Node& list = host.get(Query::byKind(Kind::list));
    const auto* title = list.mod(ModKind::navigationTitle);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->arg("title"), "共享资料");
    EXPECT_TRUE(list.accessibilityId.empty()) << "the list carries no identifier";
    for (const char* name : {"周报.pdf", "合同扫描件", "团建照片"}) EXPECT_TRUE(host.exists(Query::byText(name))) << name;
    EXPECT_EQ(host.findAll(Query::byText("本地聚合示例")).size(), 3u);
    std::vector<std::string> symbols;
    collectSymbols(list, symbols);
    // Comparing the whole vector also shows that the list draws no symbol besides the one tile in
    // each of its three rows.
    EXPECT_EQ(symbols, (std::vector<std::string>{"folder", "folder", "folder"}));

    TestHost empty(std::make_shared<Page>(ConversationAssetsScreen{"空", {}, "photo"}));
    empty.settle();
    EXPECT_FALSE(empty.exists(Query::byText("本地聚合示例"))) << "no rows and no placeholder";
}

TEST(ConversationInfo, PrivacyBlocksOnTheServerAndReportSendsNothing) {
    InfoFixture f;
    f.open(*findConversation(*f.store, kInfoChat));
    f.tap("DirectChatInfoPrivacy");
    ASSERT_TRUE(f.has("ChatPrivacyScreen"));
    f.tap("ChatPrivacyBlock");
    f.host->settle();
    // Stops the test here if the call was not made, because the next line reads the last recorded
    // call and needs at least one.
    ASSERT_EQ(f.server->count("blockFriend"), 1u);
    EXPECT_EQ(f.server->calls.back().a, kInfoPeer);
    EXPECT_TRUE(contains(f.symbolsOf("ChatPrivacyBlock"), "checkmark.circle.fill"));
    f.tap("ChatPrivacyHideMoments");
    EXPECT_TRUE(f.store->hiddenMomentContactIDs().contains(kInfoPeer));
    // No call carries the switch: the page says the contact still sees everything.
    EXPECT_EQ(f.host->valueOf(Query::byId("ChatPrivacyHideMomentsNote")), "此设置只保存在本机，对方仍能看到你的动态");
    // The block accounts for 1 call, and history and read marks may add some of their own. Any
    // call made by the switch would push the total above this sum.
    EXPECT_EQ(f.server->calls.size(), 1u + f.server->count("pullHistory") + f.server->count("markRead"));

    f.tap("ChatPrivacyReport");
    ASSERT_TRUE(f.has("ReportConversationScreen"));
    EXPECT_EQ(f.host->valueOf(Query::byId("ReportContact")), "小明");
    EXPECT_FALSE(f.has("ReportNotSent"));
    // Taken after the report page has opened, so the later comparison covers just choosing a
    // reason and submitting.
    const auto callsBefore = f.server->calls.size();
    ASSERT_TRUE(f.host->choose(Query::byId("ReportReason"), "欺诈风险"));
    f.tap("ReportSubmit");
    // Submitting has to admit that nothing was sent, and the sentence claiming a successful report
    // must not appear.
    EXPECT_EQ(f.host->valueOf(Query::byId("ReportNotSent")), "当前版本无法发送投诉，投诉未提交");
    EXPECT_FALSE(f.host->exists(Query::byText("已提交，平台会保留必要的合规元数据")));
    EXPECT_EQ(f.server->calls.size(), callsBefore);
}

TEST(ConversationInfo, AChatWithoutAKnownPeerCannotBeBlocked) {
    // A peer id of 0 stands for an unknown person, so there is nobody to block and the tap is
    // refused.
    InfoFixture f({directRow(kInfoChat, "无名", 0)});
    f.open(*findConversation(*f.store, kInfoChat));
    f.tap("DirectChatInfoPrivacy");
    EXPECT_FALSE(f.host->tap(Query::byId("ChatPrivacyBlock")));
    f.host->settle();
    EXPECT_EQ(f.server->count("blockFriend"), 0u);
    // The chat's own id, 42, must not be used in place of the missing peer, which would mark an
    // unrelated contact as blocked.
    EXPECT_FALSE(f.store->blockedContactIDs().contains(kInfoChat));
}

/*
 * Checks the plain decision functions behind the conversation list and the new chat sheet: row
 * order, row actions, time labels, who may be picked, and how scanned codes are read. Small
 * helpers build rows, flatten results to ids and supply a UTC calendar, and the tests hand these
 * to the functions and compare what comes back. The current time and the calendar are passed in as
 * arguments, so no test waits or reads the clock. The tests share no mutable state and can run in
 * any order. Many expectations are the exact text the user reads, so changing a wording in the app
 * means changing it here too.
 */
#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "app/Conversation/List/ConversationListRules.hpp"
#include "app/Conversation/List/ConversationTimeLabel.hpp"
#include "app/Conversation/List/NewChatRules.hpp"
#include "core/Messaging/ZunoError.hpp"

using namespace zuno;

namespace {

// The time is in seconds since 1970, so tests can give small numbers such as 100 and compare them
// by eye. The title is derived from the id and plays no part in the expected results.
ConversationSummary row(std::int64_t id, bool pinned, double at, ConversationKind kind = ConversationKind::direct) {
    return ConversationSummary{.id = id, .kind = kind, .title = "c" + std::to_string(id), .isPinned = pinned,
                               .lastMessageAt = Date(at)};
}

// The rows come as pointers, so the vector they point into must outlive this call; the sorting
// test keeps it in a named variable for that reason.
std::vector<std::int64_t> ids(const std::vector<const ConversationSummary*>& rows) {
    std::vector<std::int64_t> out;
    for (const auto* r : rows) out.push_back(r->id);
    return out;
}

// The calendar in UTC, so the labels never depend on the machine's zone.
CalendarFields utc(Date at) {
    // Rounds down before the cast, because the cast alone cuts toward zero: -0.5 must become -1,
    // the last second of 1969, and not 0.
    const auto t = static_cast<std::time_t>(std::floor(at.timeIntervalSince1970()));
    std::tm tm{};
    gmtime_r(&t, &tm);
    // The C calendar counts years from 1900 and months from 0, so both are shifted to the usual
    // numbers; the day of the month already starts at 1.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

} // namespace

TEST(ConversationListRules, PinnedFirstThenNewestAndTiesKeepTheStoresOrder) {
    // Row 4 goes before row 2 as the newer of the pinned ones (50 against 10), and both go before
    // row 3 although its 300 is the newest time. Rows 1 and 5 tie at 100 and stay in input order,
    // which a sort that is not stable could break.
    const std::vector<ConversationSummary> rows{row(1, false, 100), row(2, true, 10), row(3, false, 300), row(4, true, 50),
                                                row(5, false, 100)};
    EXPECT_EQ(ids(conversationList::sortedRows(rows)), (std::vector<std::int64_t>{4, 2, 3, 1, 5}));
}

TEST(ConversationListRules, ConnectionStatusShowsByStateAndGrace) {
    struct Case {
        ChatConnectionState state;
        bool graceElapsed;
        bool shows;
    };
    // Connecting and syncing stay hidden until the grace has elapsed, so a brief reconnect does
    // not flash a status. The offline, unavailable and failed states show with the grace still
    // running, and online stays hidden either way.
    const Case table[] = {
        {ChatConnectionState::online(), true, false},         {ChatConnectionState::online(), false, false},
        {ChatConnectionState::connecting(), false, false},    {ChatConnectionState::connecting(), true, true},
        {ChatConnectionState::syncing(), false, false},       {ChatConnectionState::syncing(), true, true},
        {ChatConnectionState::offline(), false, true},        {ChatConnectionState::serverUnavailable(), false, true},
        {ChatConnectionState::syncFailed("x"), false, true},
    };
    for (const auto& c : table)
        EXPECT_EQ(conversationList::shouldShowConnectionStatus(c.state, c.graceElapsed), c.shows)
            << c.state.title() << " grace=" << c.graceElapsed;
}

TEST(ConversationListRules, SearchOpensOnALongDragAndShowsResultsFromTwoCharacters) {
    // The limit is exclusive: a drag of exactly 60 does not open the search, and 60.5 does.
    EXPECT_FALSE(conversationList::dragOpensSearch(60, false));
    EXPECT_TRUE(conversationList::dragOpensSearch(60.5, false));
    EXPECT_FALSE(conversationList::dragOpensSearch(200, true)) << "already open";
    EXPECT_FALSE(conversationList::showsSearchResults(true, "a"));
    // The space counts as the second character, so the query is not trimmed before it is measured.
    EXPECT_TRUE(conversationList::showsSearchResults(true, "a "));
    EXPECT_TRUE(conversationList::showsSearchResults(true, "你好"));
    EXPECT_FALSE(conversationList::showsSearchResults(false, "你好"));
}

TEST(ConversationListRules, RowActionsByPlaceAndTheSystemConversationCannotBeDeleted) {
    using K = conversationList::RowActionKind;
    auto kinds = [](const std::vector<conversationList::RowAction>& actions) {
        std::vector<K> out;
        for (const auto& a : actions) out.push_back(a.kind);
        return out;
    };
    auto labels = [](const std::vector<conversationList::RowAction>& actions) {
        std::vector<std::string> out;
        for (const auto& a : actions) out.push_back(a.label);
        return out;
    };
    auto chat = row(1, false, 0);
    auto system = row(2, false, 0, ConversationKind::system);
    // The order is part of the rule: the first leading action is the one a full swipe runs, so pin
    // must stay in front.
    EXPECT_EQ(kinds(conversationList::leadingSwipeActions(chat)), (std::vector<K>{K::pin, K::markRead}));
    EXPECT_EQ(kinds(conversationList::trailingSwipeActions(chat)), (std::vector<K>{K::mute, K::remove}));
    EXPECT_EQ(kinds(conversationList::trailingSwipeActions(system)), (std::vector<K>{K::mute}));
    EXPECT_EQ(kinds(conversationList::contextMenuActions(chat)), (std::vector<K>{K::pin, K::markRead, K::mute, K::remove}));
    EXPECT_EQ(kinds(conversationList::contextMenuActions(system)), (std::vector<K>{K::pin, K::markRead, K::mute}));
    // The menu spells out the longer label for the delete action, which stands last.
    EXPECT_EQ(labels(conversationList::contextMenuActions(chat)).back(), "删除会话");

    // Works on a copy, so the plain chat remains as the baseline for the two comparisons below.
    // These check just that the labels differ, not their wording.
    auto pinnedMuted = chat;
    pinnedMuted.isPinned = true;
    pinnedMuted.isMuted = true;
    EXPECT_NE(labels(conversationList::leadingSwipeActions(pinnedMuted)).front(), labels(conversationList::leadingSwipeActions(chat)).front())
        << "a pinned row offers to unpin";
    EXPECT_NE(labels(conversationList::trailingSwipeActions(pinnedMuted)).front(), labels(conversationList::trailingSwipeActions(chat)).front())
        << "a muted row offers to unmute";
}

TEST(ConversationListRules, KindTagNamesDirectChatsAsEncrypted) {
    EXPECT_EQ(conversationList::kindTag(ConversationKind::direct), "E2EE");
    EXPECT_EQ(conversationList::kindTag(ConversationKind::discussion), "快速讨论");
    EXPECT_EQ(conversationList::kindTag(ConversationKind::group), "群聊");
    EXPECT_EQ(conversationList::kindTag(ConversationKind::system), "系统消息");
}

TEST(ConversationTimeLabel, MinutesComeBeforeTheCalendar) {
    // 1970-01-02 00:10 is "now": just after midnight.
    const double now = 86400 + 600;
    // Seconds before now; a negative value is a message stamped in the future, which reads as just
    // now.
    struct Case {
        double ago;
        const char* label;
    };
    // Now is 87000. Going back 1800 gives 85200, which is 23:40 on the day before, yet minutes win
    // because less than an hour has passed. Going back 7200 gives 79800, or 22:10, where the
    // calendar decides. Minutes are rounded down: 3599 / 60 is 59.98 and reads as 59.
    const Case table[] = {
        {59.9, "刚刚"}, {60, "1分钟前"}, {3599, "59分钟前"}, {-30, "刚刚"},
        {30 * 60, "30分钟前"},   // yesterday by the calendar, minutes by the clock
        {2 * 3600, "昨天"},      // 1970-01-01 22:10
    };
    for (const auto& c : table) {
        EXPECT_EQ(conversationTimeLabel(Date(now - c.ago), Date(now), utc), c.label)
            << c.ago;
    }
    // Later the same day: hours and minutes, two digits each.
    const double evening = 86400 * 20 + 20 * 3600 + 5 * 60;
    // Day 20 counted from 0 is January 21, so now is 20:05 and the message came at 07:03 that same
    // day.
    EXPECT_EQ(conversationTimeLabel(Date(86400 * 20 + 7 * 3600 + 3 * 60), Date(evening), utc),
              "07:03");
    EXPECT_EQ(conversationTimeLabel(Date(86400 * 2), Date(evening), utc), "1/3")
        << "older days read month/day without a year";
    // Day 31 is February 1, so day 35 is February 5; this checks that the month rolls over, with
    // no leading zeros.
    EXPECT_EQ(conversationTimeLabel(Date(86400 * 35), Date(86400 * 40), utc), "2/5");
}

// A conversation with no message yet has no time: neither the zero the server lists for it nor the
// distant past the read model gives it reads as a date.
TEST(ConversationTimeLabel, NoTimeHasNoLabel) {
    const Date now(86400.0 * 400);
    for (const double at : {0.0, -1.0, -62'135'596'800.0}) EXPECT_EQ(conversationTimeLabel(Date(at), now, utc), "") << at;
    EXPECT_EQ(conversationTimeLabel(Date(0.5), Date(1), utc), "刚刚") << "a moment after 1970 is a time";
}

// A row kept while the step of its label stays must read the same label: wherever two nows give
// one step, they give one label, across minutes, the hour and midnight.
TEST(ConversationTimeLabel, OneStepReadsOneLabel) {
    // The three starts place midnight differently: 23:50:17 meets it while minutes are still being
    // counted, 00:00:30 lies just after it, and noon is far from it.
    for (const double at : {86400.0 * 3 + 23 * 3600 + 50 * 60 + 17, 86400.0 * 9 + 30, 86400.0 * 30 + 12 * 3600}) {
        std::map<std::int64_t, std::string> labels;
        std::size_t steps = 0;
        // Starts 90 seconds before the message to cover a future time, and moves by 13 seconds so
        // that no minute is skipped.
        for (double now = at - 90; now < at + 3 * 86400; now += 13) {
            const auto step = conversationTimeLabelStep(Date(at), Date(now), calendarDay(Date(now), utc));
            const auto label = conversationTimeLabel(Date(at), Date(now), utc);
            // Keeps the first label seen for a step and leaves it alone on later visits, so the
            // comparison below is always against that first one. The flag is true just for a new
            // step, which makes the sum a count of distinct steps.
            auto [it, added] = labels.try_emplace(step, label);
            steps += added;
            EXPECT_EQ(it->second, label) << "at " << at << " now " << now;
        }
        // Every minute of the first hour, then once a day: no more often does the list draw the
        // row anew for its label.
        EXPECT_LE(steps, 60u + 4u) << at;
    }
}

TEST(NewChatRules, ConfirmNeedsOneContactOrANamedGroupOfTwo) {
    struct Case {
        NewChatFlow flow;
        const char* title;
        std::size_t selected;
        bool ok;
    };
    // A direct chat takes exactly one contact and needs no title. A title of just a space and a
    // line break counts as empty, and a group of one is refused even when named. The last three
    // flows have nothing to confirm, whatever is selected.
    const Case table[] = {
        {NewChatFlow::direct, "", 1, true},         {NewChatFlow::direct, "", 2, false},
        {NewChatFlow::direct, "", 0, false},        {NewChatFlow::discussion, "饭局", 2, true},
        {NewChatFlow::discussion, " \n", 2, false}, {NewChatFlow::group, "项目", 1, false},
        {NewChatFlow::group, "项目", 3, true},      {NewChatFlow::addFriend, "x", 2, false},
        {NewChatFlow::scan, "x", 2, false},         {NewChatFlow::invite, "x", 2, false},
    };
    for (const auto& c : table)
        EXPECT_EQ(newChat::canConfirm(c.flow, c.title, c.selected), c.ok) << newChatFlowRawValue(c.flow) << " " << c.selected;
}

TEST(NewChatRules, PickingTogglesInAGroupAndReplacesInADirectChatAndKeepsTheFriendOrder) {
    EXPECT_EQ(newChat::selectionAfterTap({1, 2}, 3, false), (std::set<std::int64_t>{3}));
    EXPECT_EQ(newChat::selectionAfterTap({1, 2}, 3, true), (std::set<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(newChat::selectionAfterTap({1, 2}, 2, true), (std::set<std::int64_t>{1}));
    std::vector<ChatParticipant> friends{{.id = 9, .nickname = "甲"}, {.id = 3, .nickname = "乙"}, {.id = 5, .nickname = "丙"}};
    // The set iterates as 5, 9, but the result must be 9, 5 as in the friend list, with 3 left
    // out.
    auto chosen = newChat::chosenMembers(friends, {5, 9});
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].id, 9);
    EXPECT_EQ(chosen[1].id, 5);
}

TEST(NewChatRules, CandidateCardsAndRequestOutcomes) {
    UserSearchResult bare;
    bare.userID = 42;
    UserSearchResult named;
    named.userID = 7;
    named.username = "lin";
    named.nickname = "林";
    EXPECT_EQ(newChat::candidateName(bare), "用户 42");
    EXPECT_EQ(newChat::candidateSubtitle(bare), "user_42");
    EXPECT_EQ(newChat::candidateName(named), "林");
    EXPECT_EQ(newChat::candidateSubtitle(named), "@lin");
    auto friendOne = named;
    friendOne.isFriend = true;
    // Either reason is enough: being a friend already, or having the id in the set passed in.
    EXPECT_TRUE(newChat::isCandidateMarked(friendOne, {}));
    EXPECT_TRUE(newChat::isCandidateMarked(bare, {42}));
    EXPECT_FALSE(newChat::isCandidateMarked(bare, {7}));
    EXPECT_EQ(newChat::candidateActionTitle(true), "已发送");
    EXPECT_EQ(newChat::candidateActionTitle(false), "申请添加");

    struct Case {
        const char* kind;
        const char* message;
        bool marks;
    };
    // An empty kind gets the usual success text but does not mark the user, and an unknown kind is
    // shown as it came. So the message alone does not tell whether a user gets marked.
    const Case table[] = {
        {"created", "好友申请已发送", true},
        {"already_pending", "好友申请已发送，等待对方通过", true},
        {"already_friend", "已经是好友", false},
        {"", "好友申请已发送", false},
        {"something_new", "something_new", false},
    };
    for (const auto& c : table) {
        EXPECT_EQ(newChat::friendRequestMessage(c.kind), c.message) << c.kind;
        EXPECT_EQ(newChat::requestMarksUser(c.kind), c.marks) << c.kind;
    }
    // An empty server message falls back to a fixed code, so the user is not left with a blank
    // error; a message that is there passes through unchanged.
    EXPECT_EQ(newChat::friendRequestErrorMessage(ZunoError::server(400, "")), "friend_request_failed");
    EXPECT_EQ(newChat::friendRequestErrorMessage(ZunoError::server(400, "user_not_found")), "user_not_found");
}

// The error line speaks in sentences: a search that found nobody is not a code.
TEST(NewChatRules, ErrorCodesReadAsSentences) {
    // Text that is not a known code passes through as it is, and an empty string stays empty.
    const struct {
        std::string kept, shown;
    } table[] = {
        {"user_not_found", "没有找到这个用户，请核对 Zuno ID、手机号或邮箱。"},
        {"user_search_failed", "搜索失败，请稍后再试。"},
        {"friend_service_unavailable", "好友服务未连接，请稍后再试。"},
        {"friend_list_load_failed", "好友列表加载失败，请稍后再试。"},
        {"图片读取失败", "图片读取失败"},
        {"", ""},
    };
    for (const auto& c : table) EXPECT_EQ(newChat::errorSentence(c.kept), c.shown) << c.kept;
}

TEST(NewChatRules, ScannedCodesByPrefixAndUserIDs) {
    using K = newChat::ScannedCodeKind;
    struct KindCase {
        const char* payload;
        K kind;
    };
    // Prefixes are matched with case, so the upper-case form of a valid user code is unknown.
    const KindCase kinds[] = {
        {"zunora://user/42", K::user},     {"ZUNORA://USER/42", K::unknown}, {"zunora://group/9", K::group},
        {"zunora://mini/app", K::miniProgram}, {"http://x.cn", K::web},    {"https://x.cn", K::web},
        {"hello", K::unknown},
    };
    for (const auto& c : kinds) EXPECT_EQ(newChat::scannedCodeKind(c.payload), c.kind) << c.payload;

    struct IdCase {
        const char* payload;
        std::optional<std::int64_t> id;
    };
    // The id is the first non-empty piece around the question mark, and that whole piece must be a
    // number: a trailing slash spoils it. A sign is accepted, so -3 comes back negative. Twenty
    // nines exceed 64 bits and give no id instead of a wrapped one. Inside this test the array
    // hides the helper of the same name.
    const IdCase ids[] = {
        {"zunora://user/42?id=user_42", 42}, {"zunora://user/42", 42},  {"zunora://user/?42", 42},
        {"zunora://user/42/", std::nullopt}, {"zunora://user/abc", std::nullopt}, {"zunora://user/", std::nullopt},
        {"zunora://user/+7", 7},             {"zunora://user/-3", -3},  {"zunora://user/99999999999999999999", std::nullopt},
    };
    for (const auto& c : ids) EXPECT_EQ(newChat::parseUserID(c.payload), c.id) << c.payload;

    EXPECT_EQ(newChat::myQRCodePayload(42), "zunora://user/42?id=user_42");
    // Zero gives no payload at all, rather than a code that points to user 0.
    EXPECT_EQ(newChat::myQRCodePayload(0), "");
    EXPECT_EQ(newChat::parseUserID(newChat::myQRCodePayload(1234)), 1234) << "the own code reads back";
}

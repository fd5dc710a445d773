/*
 * Checks the decisions a chat screen takes as plain functions, with no screen, store or server
 * built. A draft, a tray of picked media, a list of rows, a conversation row, a swipe or a notice
 * text goes in, and the tests compare the decision that comes out. Most tests walk a table of
 * cases with non-fatal checks, so a failing row prints its name or inputs and the later rows still
 * run. Several tables also fix which rule wins when more than one could apply, so the flags set
 * together in a row matter as much as the expected value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/Conversation/Chat/ChatBackSwipePolicy.hpp"
#include "app/Conversation/Chat/ChatScreenRules.hpp"
#include "app/Conversation/Chat/SystemNoticeRules.hpp"

using namespace zuno;
using namespace zuno::chatScreen;

namespace {

// The data is optional so that a test can make a photo whose bytes could not be read. Different
// bytes per photo, such as Bytes{1} and Bytes{2}, let a later check tell which picture ended up
// where.
PickedChatMedia photo(std::string id, std::optional<Bytes> data, std::string mime = "image/png") {
    return {.id = std::move(id), .title = "t", .subtitle = "s", .kind = PickedChatMediaKind::photo, .data = std::move(data),
            .mimeHint = std::move(mime)};
}

// Reduces a tray to its ids in order, so that a reordering or a filtering compares with a plain
// list of strings and a failure prints readable names.
std::vector<std::string> trayIDs(const std::vector<PickedChatMedia>& tray) {
    std::vector<std::string> out;
    for (const auto& m : tray) out.push_back(m.id);
    return out;
}

} // namespace

TEST(ChatScreenRules, TheDraftGoesOutAsAnEditAReplyOrAText) {
    struct Case {
        const char* draft;
        bool editing, replying, client, immediate;
        DraftSend action;
    };
    // The rows fix the precedence. The first has every flag set and still sends nothing, so a
    // draft that trims to empty is settled before editing or replying is looked at. For a plain
    // text only the pair client=false, immediate=true leads to sendOnDevice; with a client, or
    // without immediate sending, it goes to the store.
    const Case table[] = {
        {" \n\t ", true, true, true, true, DraftSend::nothing},
        {" 改好了 ", true, true, true, true, DraftSend::edit},   // an edit wins over a reply
        {"回你", false, true, false, true, DraftSend::reply},
        {"你好", false, false, true, true, DraftSend::sendToStore},
        {"你好", false, false, false, false, DraftSend::sendToStore},  // queued by the store
        {"你好", false, false, false, true, DraftSend::sendOnDevice},
    };
    for (const auto& c : table) {
        auto d = decideDraftSend(c.draft, c.editing, c.replying, c.client, c.immediate);
        EXPECT_EQ(d.action, c.action) << '"' << c.draft << '"';
    }
    EXPECT_EQ(decideDraftSend("  a  b \n", false, false, true, true).text, "a  b") << "only the ends are trimmed";
}

TEST(ChatScreenRules, MoreActionsOpenCallsPickersOrLocalFlows) {
    using P = MorePresentation;
    struct Case {
        MoreAction action;
        bool legacy, camera;
        P where;
    };
    // Calls ignore both flags. The legacy flag sends album, camera and file to the local flow even
    // when a camera is there; without it, only the camera action depends on the camera flag.
    // Location, favorites and contact stay local with the legacy flag off.
    const Case table[] = {
        {MoreAction::voiceCall, true, true, P::callFlow},     {MoreAction::videoCall, false, false, P::callFlow},
        {MoreAction::album, false, true, P::photoPicker},     {MoreAction::album, true, true, P::localFlow},
        {MoreAction::camera, false, true, P::systemCamera},   {MoreAction::camera, false, false, P::localFlow},
        {MoreAction::camera, true, true, P::localFlow},       {MoreAction::file, false, true, P::documentPicker},
        {MoreAction::file, true, true, P::localFlow},         {MoreAction::location, false, true, P::localFlow},
        {MoreAction::favorites, false, true, P::localFlow},   {MoreAction::contact, false, true, P::localFlow},
    };
    for (const auto& c : table)
        EXPECT_EQ(presentationFor(c.action, c.legacy, c.camera), c.where)
            << moreActionRawValue(c.action) << " legacy=" << c.legacy << " camera=" << c.camera;
}

TEST(ChatScreenRules, TrayMovesSwapWithANeighbourInsideTheTrayOnly) {
    const std::vector<PickedChatMedia> tray{photo("a", Bytes{1}), photo("b", Bytes{2}), photo("c", Bytes{3})};
    struct Case {
        const char* id;
        int direction;
        std::vector<std::string> order;
    };
    // The first three rows leave the tray as it was: a step before the first place, a step past
    // the last, and an id that is not in it. The last row shows that the direction is an offset
    // and the move a swap: "a" by 2 trades places 0 and 2 and gives c, b, a, where taking it out
    // and inserting it would give b, c, a.
    const Case table[] = {
        {"a", -1, {"a", "b", "c"}}, {"c", 1, {"a", "b", "c"}}, {"gone", 1, {"a", "b", "c"}},
        {"a", 1, {"b", "a", "c"}},  {"c", -1, {"a", "c", "b"}}, {"a", 2, {"c", "b", "a"}},
    };
    // The moved tray comes back as a new value and the const one is left alone, so each case
    // starts from a, b, c and not from the result of the case before.
    for (const auto& c : table) EXPECT_EQ(trayIDs(movePendingMedia(tray, c.id, c.direction)), c.order) << c.id << c.direction;
}

TEST(ChatScreenRules, ATrayOfOnePhotoGoesSingleAndMoreGoAsOneAlbumWithTheCaptionApart) {
    // The entry without data is dropped before the photos are counted, so two entries in the tray
    // still make a single photo and not an album of one.
    auto one = planPendingSend({photo("a", Bytes{1}, "image/png"), photo("x", std::nullopt)}, "  ", false);
    ASSERT_EQ(one.photos.size(), 1u);
    EXPECT_EQ(one.photos[0].mimeHint, "image/png");
    EXPECT_FALSE(one.album);
    EXPECT_FALSE(one.caption) << "a blank caption is not sent";

    // Asking for the original replaces the photo's own hint: the helper's default "image/png"
    // comes out as "image/original".
    auto original = planPendingSend({photo("a", Bytes{1})}, "看这个", true);
    EXPECT_EQ(original.photos.at(0).mimeHint, "image/original");
    EXPECT_EQ(original.caption, "看这个");

    // An album carries bare bytes without a hint for each photo, so the wish for originals travels
    // in preserveOriginal instead. The single-photo list has to stay empty, or the plan would name
    // the same pictures twice.
    auto album = planPendingSend({photo("a", Bytes{1}), photo("b", Bytes{2}), photo("c", Bytes{3})}, " 周末 ", true);
    EXPECT_TRUE(album.photos.empty());
    // Ends the test here when there is no album, because the next check dereferences the optional.
    ASSERT_TRUE(album.album);
    EXPECT_EQ(*album.album, (std::vector<Bytes>{Bytes{1}, Bytes{2}, Bytes{3}})) << "tray order";
    EXPECT_TRUE(album.preserveOriginal);
    EXPECT_EQ(album.caption, "周末");
}

TEST(ChatScreenRules, CameraResultsSendVideosAtOnceAndPhotosJoinTheTray) {
    // The video stands second, behind a photo that has its bytes, so it has to be searched for and
    // not just read from the front of the list.
    PickedChatMedia video{.id = "v", .kind = PickedChatMediaKind::video, .videoLocalURL = std::filesystem::path("/tmp/v.mp4")};
    auto v = planCameraPick({photo("a", Bytes{1}), video});
    EXPECT_EQ(v.video, std::filesystem::path("/tmp/v.mp4"));
    EXPECT_TRUE(v.photos.empty()) << "nothing else of the list is used";

    // The same item without its path is a failure of its own kind. The messages tell three cases
    // apart: a video without a path, one photo without data, and several photos of which none has
    // data.
    video.videoLocalURL.reset();
    EXPECT_EQ(planCameraPick({video}).failure, "视频读取失败：PickedChatMedia.videoLocalURL is nil");
    EXPECT_EQ(planCameraPick({photo("a", std::nullopt)}).failure, "图片读取失败：PickedChatMedia.data is nil");
    EXPECT_EQ(planCameraPick({photo("a", std::nullopt), photo("b", std::nullopt)}).failure,
              "图片读取失败：PickedChatMedia.data is nil for all selected images");
    // One readable photo is enough: "a" is left out without a failure and only "b" joins the tray.
    auto two = planCameraPick({photo("a", std::nullopt), photo("b", Bytes{2})});
    EXPECT_FALSE(two.failure);
    EXPECT_EQ(trayIDs(two.photos), std::vector<std::string>{"b"});
    // An empty pick is neither a video nor a failure; it equals a plan with nothing set.
    EXPECT_EQ(planCameraPick({}), CameraPickPlan{});
}

TEST(ChatScreenRules, TrayEntriesGetIDsOfTheirOwn) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(seen.insert(newTrayEntryID()).second);
}

TEST(ChatScreenRules, TheListFollowsOnlyANewNewestMessage) {
    // The first argument is the newest id before a change, the second the newest after it. The
    // rows fit one rule: scroll when there is a newest message and it differs from the one before.
    // It is a test for difference and not for growth, as going from 6 to 5 scrolls too.
    EXPECT_FALSE(shouldFollowNewest(std::nullopt, std::nullopt));
    EXPECT_TRUE(shouldFollowNewest(std::nullopt, 5)) << "the first page";
    EXPECT_TRUE(shouldFollowNewest(5, 6)) << "a message sent or received";
    EXPECT_FALSE(shouldFollowNewest(6, 6)) << "an older page arrived above";
    EXPECT_TRUE(shouldFollowNewest(6, 5)) << "the newest was deleted";
    EXPECT_FALSE(shouldFollowNewest(6, std::nullopt));
}

// Rows by owner, oldest first: 'm' mine, 'o' the other side's; ids count from 1.
std::vector<ChatMessage> rowsOf(std::string owners) {
    std::vector<ChatMessage> out;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        ChatMessage m;
        m.id = static_cast<std::int64_t>(i + 1);
        m.owner = owners[i] == 'm' ? MessageOwner::mine : MessageOwner::other;
        out.push_back(m);
    }
    return out;
}

TEST(ChatScreenRules, AChatOpensAtItsFirstUnreadOrElseItsNewestMessage) {
    // An expected value of nullopt means no scroll at all. Otherwise it holds the id to scroll to
    // and a flag that is true when that row is the first unread one and false when it is the
    // newest as a fallback.
    struct Case {
        const char* what;
        std::string owners;
        std::int64_t unread;
        std::optional<OpeningScroll> expected;
    };
    // The unread count is walked back from the end over the other side's rows only. In "omoom"
    // with 3 unread the walk passes 5, which is mine, counts 4 and 3, passes 2 and lands on 1. In
    // "moo" with 9 it runs out after two rows, so the chat opens at its newest, 3. A negative
    // count acts like zero.
    const Case cases[] = {
        {"empty chat", "", 3, std::nullopt},
        {"all read", "momom", 0, OpeningScroll{5, false}},
        {"the newest is unread", "momo", 1, OpeningScroll{4, true}},
        {"my own rows between unread ones do not count", "omoom", 3, OpeningScroll{1, true}},
        {"two unread behind my reply", "mooom", 2, OpeningScroll{3, true}},
        {"the first unread is not loaded", "moo", 9, OpeningScroll{3, false}},
        {"exactly the loaded ones unread", "moo", 2, OpeningScroll{2, true}},
        {"unread but none of theirs loaded", "mmm", 2, OpeningScroll{3, false}},
        {"a negative count", "oo", -1, OpeningScroll{2, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(openingScroll(rowsOf(c.owners), c.unread), c.expected) << c.what;
}

TEST(ChatScreenRules, AGroupsReceivedMessagesAreNamedByTheirWriterAsTheMemberListNamesThem) {
    const std::vector<ChatParticipant> members{{.id = 8, .nickname = "小明"}, {.id = 9, .nickname = "小红"}};
    auto message = [](MessageOwner owner, std::optional<std::int64_t> sender, MessageKind kind = MessageKind::text) {
        ChatMessage m;
        m.id = 1;
        m.owner = owner;
        m.kind = kind;
        m.senderID = sender;
        return m;
    };
    // The members are a pointer because two situations differ: null means there is no list yet and
    // gives no name, while a list without the writer gives a name made from the id, as "用户 12"
    // does.
    struct Case {
        const char* what;
        ChatMessage message;
        ConversationKind kind;
        const std::vector<ChatParticipant>* members;
        std::optional<std::string> expected;
    };
    // A name needs a group, a received message, a kind other than system, a sender id and a member
    // list, all at once. Each row that expects nullopt breaks one of these conditions.
    const Case cases[] = {
        {"a member's", message(MessageOwner::other, 9), ConversationKind::group, &members, "小红"},
        {"another member's", message(MessageOwner::other, 8), ConversationKind::group, &members, "小明"},
        {"a writer the list no longer holds", message(MessageOwner::other, 12), ConversationKind::group, &members, "用户 12"},
        {"one's own", message(MessageOwner::mine, 7), ConversationKind::group, &members, std::nullopt},
        {"a notice", message(MessageOwner::other, 9, MessageKind::system), ConversationKind::group, &members, std::nullopt},
        {"no writer named", message(MessageOwner::other, std::nullopt), ConversationKind::group, &members, std::nullopt},
        {"no member list yet", message(MessageOwner::other, 9), ConversationKind::group, nullptr, std::nullopt},
        {"a direct chat", message(MessageOwner::other, 9), ConversationKind::direct, &members, std::nullopt},
        {"a discussion", message(MessageOwner::other, 9), ConversationKind::discussion, &members, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(writerName(c.message, c.kind, c.members), c.expected) << c.what;
}

TEST(ChatScreenRules, TheHeaderChangesWithWhatItShowsNotWithEachNewMessage) {
    const ConversationSummary base{.id = 7, .kind = ConversationKind::group, .title = "周末爬山", .preview = "好",
                                   .unreadCount = 2, .isGroup = true, .memberCount = 5, .lastMessageAt = Date(100),
                                   .avatarKey = "group:work"};
    struct Case {
        const char* what;
        std::function<void(ConversationSummary&)> change;
        bool headerChanges;
    };
    const Case cases[] = {
        {"a new message's preview, time and unread count",
         [](ConversationSummary& c) {
             c.preview = "明天见";
             c.lastMessageAt = Date(200);
             c.unreadCount = 3;
         },
         false},
        {"a new title", [](ConversationSummary& c) { c.title = "周日爬山"; }, true},
        {"a member more", [](ConversationSummary& c) { c.memberCount = 6; }, true},
        {"muted", [](ConversationSummary& c) { c.isMuted = true; }, true},
        {"a new avatar", [](ConversationSummary& c) { c.avatarURL = "https://zunora.app/a.png"; }, true},
    };
    for (const auto& c : cases) {
        // Each change is made to a fresh copy, so the cases do not add up.
        auto changed = base;
        c.change(changed);
        // The header row is the summary reduced to what the header depends on, so two equal
        // reductions mean nothing to redraw. The first case alters three fields and must still
        // compare equal; if one of them got through, every incoming message would count as a
        // header change.
        EXPECT_EQ(headerRow(changed) != headerRow(base), c.headerChanges) << c.what;
    }
    EXPECT_EQ(headerRow(base).title, "周末爬山") << "what the header shows is kept";
}

TEST(ChatBackSwipePolicy, EdgeDirectionDominanceAndCommit) {
    struct Case {
        double x, w, h;
        bool track, commit, yield;
    };
    const double nan = std::nan("");
    // The rows sit on the limits: 36.0 is tracked and 36.5 is not; 72 commits and 71 only tracks.
    // The second value must be positive, and it must outweigh the third: 80 against 50 commits, 72
    // against 100 is not even tracked, though the bubble still yields. NaN in either of the first
    // two refuses all three.
    const Case table[] = {
        {36.0, 10, 0, true, false, true},  {36.5, 100, 0, false, false, false}, {10, 72, 0, true, true, true},
        {10, 71, 0, true, false, true},    {10, 80, 50, true, true, true},      {10, 72, 100, false, false, true},
        {10, 0, 0, false, false, false},   {10, -40, 0, false, false, false},   {nan, 80, 0, false, false, false},
        {10, nan, 0, false, false, false},
    };
    for (const auto& c : table) {
        EXPECT_EQ(ChatBackSwipePolicy::shouldTrackBackSwipe(c.x, c.w, c.h), c.track) << c.x << "," << c.w << "," << c.h;
        EXPECT_EQ(ChatBackSwipePolicy::shouldCommitBackSwipe(c.x, c.w, c.h), c.commit) << c.x << "," << c.w << "," << c.h;
        EXPECT_EQ(ChatBackSwipePolicy::shouldBubbleReplyYieldToBackSwipe(c.x, c.w, c.h), c.yield) << c.x << "," << c.w << "," << c.h;
    }
}

TEST(SystemNoticeRules, FirstMatchingWordDecidesIconTitleAndDetail) {
    struct Case {
        const char* text;
        const char* icon;
        const char* title;
        bool action;
    };
    // Some texts hold words of several kinds, to fix which is found first. The second row speaks
    // of a friend and of security, and security wins. Icon and title follow different orders:
    // "扫码后加入了群" gets the person icon for joining but the title for scanning. The empty text
    // matches nothing and gets the defaults.
    const Case table[] = {
        {"你的账号在新设备登录", "lock.shield.fill", "账号安全提醒", true},
        {"好友验证已通过，安全提示", "lock.shield.fill", "账号安全提醒", true},
        {"小王已成为你的好友", "person.crop.circle.badge.checkmark", "好友通知", false},
        {"你已加入群聊", "person.crop.circle.badge.checkmark", "服务通知", false},
        {"扫码后加入了群", "person.crop.circle.badge.checkmark", "扫码结果", false},
        {"扫码登录成功", "qrcode.viewfinder", "扫码结果", false},
        {"", "bell.badge.fill", "服务通知", false},
    };
    for (const auto& c : table) {
        EXPECT_EQ(systemNotice::icon(c.text), c.icon) << c.text;
        EXPECT_EQ(systemNotice::title(c.text), c.title) << c.text;
        EXPECT_EQ(systemNotice::showsAction(c.text), c.action) << c.text;
    }
}

TEST(SystemNoticeRules, TimesComeFromTheNoticeNotItsPlace) {
    // The calendar is handed to timeText as a function, so using UTC here keeps the result
    // independent of the time zone of the machine that runs the test.
    auto utc = [](Date at) {
        // Rounds down before the cast, which by itself cuts toward zero and would move a
        // fractional time before 1970 into the following second.
        const auto t = static_cast<std::time_t>(std::floor(at.timeIntervalSince1970()));
        std::tm tm{};
        gmtime_r(&t, &tm);
        return CalendarFields{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
    };
    // An hour past midnight. The notice at 00:01 is today's, while the one at 23:59 is only 61
    // minutes old and still counts as earlier: the calendar day decides, not the time gone by.
    const Date now(86400 * 10 + 3600);
    EXPECT_EQ(systemNotice::timeText(Date(86400 * 10 + 60), now, utc), "今天");
    EXPECT_EQ(systemNotice::timeText(Date(86400 * 10 - 60), now, utc), "较早") << "yesterday, however recent";
    EXPECT_EQ(systemNotice::timeText(std::nullopt, now, utc), "较早");
}

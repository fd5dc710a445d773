/*
 * Checks how comments and likes under a post are put into words and which parts of the social
 * panel appear. Two builders make comments and posts with predictable ids, authors and texts, so
 * the expected strings can be worked out from the counts alone. The text test calls the formatting
 * functions directly, while the panel and row tests mount views and search the resulting nodes.
 * The time shown in the rows comes from a clock passed in by the test, not from the system.
 */
#include <gtest/gtest.h>

#include "app/Moments/MomentSocialPanel.hpp"
#include "tests/app/MomentsViews/MomentsViewsFixture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::momtest;
using moments::Moment;
using moments::MomentComment;

namespace {

// The date is fixed at 1000 seconds; the thread head test sets its clock relative to this value.
MomentComment panelComment(std::int64_t id, std::string author, std::string text, CommentKind kind = CommentKind::text,
                      std::optional<std::string> replyTo = std::nullopt) {
    return MomentComment{id, kind, std::move(author), std::move(text), std::move(replyTo), Date(1000)};
}

// The like count and the names are set independently, so a post can have names with a count of 0.
// Comments are numbered from 1: the first has id 1, author "U1" and text "c1", which the panel
// shows as "U1：c1".
Moment post(std::int64_t id, std::int64_t likes, std::vector<std::string> likedBy, int comments, bool liked = false) {
    Moment m;
    m.id = id;
    m.likes = likes;
    m.likedBy = std::move(likedBy);
    m.isLiked = liked;
    for (int i = 1; i <= comments; ++i) m.comments.push_back(panelComment(i, "U" + std::to_string(i), "c" + std::to_string(i)));
    return m;
}

} // namespace

TEST(MomentCommentText, KindPrefixAndReplyRuns) {
    struct Case {
        MomentComment c;
        const char* text;
        const char* joined;
    };
    const Case cases[] = {
        {panelComment(1, "A", "hi"), "hi", "A：hi"},
        {panelComment(2, "A", "看", CommentKind::image), "[图片] 看", "A：[图片] 看"},
        {panelComment(3, "A", "v", CommentKind::video), "[视频] v", "A：[视频] v"},
        {panelComment(4, "A", "", CommentKind::voice), "[语音] ", "A：[语音] "},
        {panelComment(5, "A", "好", CommentKind::text, "B"), "好", "A 回复 B：好"},
        {panelComment(6, "A", "好", CommentKind::text, ""), "好", "A 回复 ：好"},
    };
    for (const auto& c : cases) {
        // This function gives the body without the author but with the kind prefix; the runs add
        // the author and any reply target. For the reply to B they join to "A 回复 B：好".
        EXPECT_EQ(momentCommentText(c.c), c.text) << c.c.id;
        std::string joined;
        for (const auto& r : momentCommentRuns(c.c)) joined += r.text;
        EXPECT_EQ(joined, c.joined) << c.c.id;
        const auto runs = momentCommentRuns(c.c);
        // The order of the runs matters here: the author comes first and the body last.
        EXPECT_TRUE(runs.front().bold) << "the author is semibold";
        EXPECT_FALSE(runs.back().bold) << "the text is regular";
    }
}

TEST(MomentSocialPanel, LikesSeparatorCommentsAndTheCountingLine) {
    struct Case {
        const char* name;
        Moment m;
        bool panel;
        const char* likeId;  // or null
        bool separator;
        int inlineComments;
        bool countLine;
    };
    // Likes, names or comments are each enough for the panel, and names count even when the number
    // of likes is 0. The separator needs both a like line and comments. Four comments fit inline;
    // with five, four stay and the counting line is added.
    const Case cases[] = {
        {"nothing", post(42, 0, {}, 0), false, nullptr, false, 0, false},
        {"likes only, liked by me", post(42, 3, {}, 0, true), true, "MomentLikedByMe", false, 0, false},
        {"names without a count", post(42, 0, {"A"}, 0), true, "MomentLikedByOthers", false, 0, false},
        {"comments only", post(42, 0, {}, 2), true, nullptr, false, 2, false},
        {"likes and four comments", post(42, 2, {"A", "B"}, 4), true, "MomentLikedByOthers", true, 4, false},
        {"five comments", post(42, 0, {}, 5), true, nullptr, false, 4, true},
    };
    for (const auto& c : cases) {
        auto harness = std::make_shared<ViewHarness>([&] { return MomentSocialPanel{c.m}.body(); });
        TestHost host(harness);
        EXPECT_EQ(host.exists(Query::byId("MomentSocialPanel-42")), c.panel) << c.name;
        // Both identifiers are tried in each case, so the wrong like line showing up fails as
        // well. The null test must come first, since a std::string cannot be built from a null
        // pointer.
        for (const char* id : {"MomentLikedByMe", "MomentLikedByOthers"})
            EXPECT_EQ(host.exists(Query::byId(id)), c.likeId && std::string(c.likeId) == id) << c.name << " " << id;
        if (c.likeId) {
            EXPECT_EQ(host.get(Query::byId(c.likeId)).more().accessibilityLabel, "❤ " + std::to_string(c.m.likes)) << c.name;
        }
        int inlineCount = 0;
        // Counting by prefix instead of asking for known ids also catches a comment row too many.
        for (auto* n : host.host().visibleNodes())
            if (n->accessibilityId.starts_with("MomentComment-")) ++inlineCount;
        EXPECT_EQ(inlineCount, c.inlineComments) << c.name;
        EXPECT_EQ(host.exists(Query::byText("查看全部 5 条评论")), c.countLine) << c.name;
        if (c.inlineComments > 0) {
            EXPECT_EQ(host.get(Query::byId("MomentComment-1")).text.str(), "U1：c1") << c.name;
        }
    }
}

TEST(MomentCommentRows, ThreadHeadShowsAvatarAuthorReplyTargetTextAndTime) {
    // 30 seconds after the comment's date, which is under a minute, so its time reads as "刚刚".
    const Date now(1000 + 30);
    auto reply = panelComment(7, "Ann", "好", CommentKind::image, "Bo");
    auto harness = std::make_shared<ViewHarness>([&] {
        const MomentTimeReading time{[now] { return now; }};
        // The same comment goes through both row types in one tree. They are told apart by their
        // texts: the thread row has the reply target as a text of its own, the detail row joins
        // everything into one.
        return VStack({MomentCommentRow{reply, time}.body(), MomentDetailCommentRow{reply, time}.body()});
    });
    TestHost host(harness);
    EXPECT_TRUE(host.exists(Query::byText("回复 Bo"))) << "a second, smaller text";
    EXPECT_TRUE(host.exists(Query::byText("[图片] 好")));
    EXPECT_TRUE(host.exists(Query::byText("Ann 回复 Bo：[图片] 好"))) << "the detail row reads as one text";
    // One time text from each of the two rows.
    EXPECT_EQ(host.findAll(Query::byText("刚刚")).size(), 2u);
    EXPECT_EQ(host.get(Query::byId("MomentAvatarLetter")).text.str(), "A");
}

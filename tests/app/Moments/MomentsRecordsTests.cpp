#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/Moments/MomentPublishError.hpp"
#include "app/Moments/MomentsDebugDescription.hpp"
#include "app/Moments/MomentUploadQueueItem.hpp"
#include "app/Moments/MomentsModels.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/net/NetError.hpp"

namespace zuno::moments {
namespace {

TEST(MomentsRecords, VisibilityRawValuesTitlesAndPickerNeed) {
    struct Case {
        MomentVisibility v;
        const char* raw;
        const char* title;
        bool picker;
    };
    const Case cases[] = {{MomentVisibility::public_, "public", "公开", false},
                          {MomentVisibility::friends, "friends", "好友可见", false},
                          {MomentVisibility::private_, "private", "仅自己", false},
                          {MomentVisibility::partialAllow, "partialAllow", "部分可见", true},
                          {MomentVisibility::partialDeny, "partialDeny", "不给谁看", true}};
    ASSERT_EQ(allMomentVisibilities.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allMomentVisibilities[i], c.v);  // the menu's order
        EXPECT_EQ(rawValue(c.v), c.raw);
        EXPECT_EQ(title(c.v), c.title);
        EXPECT_EQ(requiresPicker(c.v), c.picker);
        EXPECT_EQ(momentVisibilityFromRaw(c.raw), c.v);
    }
    for (const char* other : {"Public", "PARTIALDENY", "partialdeny", "", " friends", "everyone"})
        EXPECT_EQ(momentVisibilityFromRaw(other), std::nullopt) << other;
}

TEST(MomentsRecords, MediaAndCommentKindsParseOnlyTheirExactTexts) {
    EXPECT_EQ(momentMediaKindFromRaw("image"), MomentMediaKind::image);
    EXPECT_EQ(momentMediaKindFromRaw("video"), MomentMediaKind::video);
    for (const char* other : {"Image", "audio", "", "videos"}) EXPECT_EQ(momentMediaKindFromRaw(other), std::nullopt) << other;
    EXPECT_EQ(commentKindFromRaw("voice"), CommentKind::voice);
    EXPECT_EQ(commentKindFromRaw(""), std::nullopt);
}

TEST(MomentsRecords, FormalMediaReferenceNeedsFileIDEnvelopeAndHeaderVersion) {
    struct Case {
        std::int64_t fileID;
        Bytes envelope;
        std::int32_t header;
        bool formal;
    };
    const Case cases[] = {{42, {1}, 0, false}, {42, {1}, 1, true},  {-5, {1}, 1, true},
                          {0, {1}, 1, false},  {42, {}, 1, false}, {42, {9, 9}, -1, true}};
    for (const auto& c : cases) {
        MomentMedia m;
        m.mediaFileID = c.fileID;
        m.momentEnvelope = c.envelope;
        m.headerVersion = c.header;
        EXPECT_EQ(m.hasFormalMediaReference(), c.formal) << c.fileID << "/" << c.envelope.size() << "/" << c.header;
    }
}

TEST(MomentsRecords, GridColumnsAndRowPatterns) {
    struct Case {
        int count;
        int columns;
        const char* snapshot;
    };
    const Case cases[] = {
        {0, 0, "count:0|columns:0|rows:0"},   {1, 1, "count:1|columns:1|rows:1"},
        {2, 2, "count:2|columns:2|rows:2"},   {3, 3, "count:3|columns:3|rows:3"},
        {4, 2, "count:4|columns:2|rows:2+2"}, {5, 3, "count:5|columns:3|rows:3+2"},
        {6, 3, "count:6|columns:3|rows:3+3"}, {7, 3, "count:7|columns:3|rows:3+3+1"},
        {8, 3, "count:8|columns:3|rows:3+3+2"}, {9, 3, "count:9|columns:3|rows:3+3+3"},
        {10, 3, "count:10|columns:3|rows:0"}, {-1, 3, "count:-1|columns:3|rows:0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MomentMediaLayout::columns(c.count), c.columns) << c.count;
        EXPECT_EQ(MomentMediaLayout::snapshot(c.count), c.snapshot);
    }
}

TEST(MomentsRecords, DefaultsAndFieldByFieldEquality) {
    const Date before = Date::now();
    MomentComment comment{1, CommentKind::text, "Bo", "hi", std::nullopt};
    EXPECT_GE(comment.createdAt, before);
    EXPECT_LE(comment.createdAt, Date::now());

    Moment post;
    post.id = 3;
    post.author = "Ann";
    post.createdAt = Date(5);
    EXPECT_EQ(post.authorID, 0);
    EXPECT_EQ(post.likes, 0);
    EXPECT_TRUE(post.comments.empty() && post.likedBy.empty() && post.allowedViewerIDs.empty() && post.deniedViewerIDs.empty());
    EXPECT_FALSE(post.isMine || post.uploadFailed || post.isLiked);

    post.comments = {comment};
    Moment copy = post;
    EXPECT_EQ(copy, post);
    copy.comments[0].text = "hi!";
    EXPECT_NE(copy, post);
    copy = post;
    MomentMedia item;
    item.localPreviewData = Bytes{1};
    copy.media.push_back(item);
    Moment other = copy;
    other.media[0].localPreviewData = Bytes{2};
    EXPECT_NE(copy, other);
}

TEST(MomentsRecords, VideoPlaybackIsReadyOnlyFor200) {
    EXPECT_EQ(MomentsStore::videoPlaybackState(200), VideoPlaybackState::ready);
    for (int status : {204, 206, 403, 500, 0}) EXPECT_EQ(MomentsStore::videoPlaybackState(status), VideoPlaybackState::locked) << status;
}

TEST(MomentsUploadQueueItem, TitlesAndProgressFollowTheState) {
    struct Case {
        MediaUploadState state;
        const char* title;
        std::optional<double> progress;
    };
    const Case cases[] = {
        {MediaUploadState::picked(), "等待上传", std::nullopt},
        {MediaUploadState::hashing(), "加密与哈希中", std::nullopt},
        {MediaUploadState::checkingInstantUpload(), "检查秒传", std::nullopt},
        {MediaUploadState::presigning(), "准备上传地址", std::nullopt},
        {MediaUploadState::uploading(0.42), "上传中", 0.42},
        {MediaUploadState::confirming(), "确认上传", std::nullopt},
        {MediaUploadState::processing(), "服务端处理中", std::nullopt},
        {MediaUploadState::ready(7), "上传完成", std::nullopt},
        {MediaUploadState::failedRetryable("a"), "上传失败，可重试", std::nullopt},
        {MediaUploadState::failedPermanent("a"), "上传失败", std::nullopt},
        {MediaUploadState::cancelled(), "已取消", std::nullopt},
    };
    for (const auto& c : cases) {
        MomentUploadQueueItem row{"m1", MomentMediaKind::image, c.state, ""};
        EXPECT_EQ(row.title(), c.title);
        EXPECT_EQ(row.progress(), c.progress) << c.title;
    }
    MomentUploadQueueItem a{"m1", MomentMediaKind::image, MediaUploadState::failedRetryable("x"), ""};
    MomentUploadQueueItem b{"m1", MomentMediaKind::image, MediaUploadState::failedRetryable("y"), ""};
    EXPECT_NE(a, b);
    EXPECT_EQ(a.title(), b.title());
}

TEST(MomentsPublishError, EachCaseHasItsOwnTextWithTheDescriptionItCarries) {
    struct Case {
        MomentPublishError error;
        const char* message;
        const char* logged;
    };
    const Case cases[] = {
        {MomentPublishError::mediaSourceUnavailable("system_error(2, No such file)"),
         "无法读取所选媒体原文件：MomentPublishError.mediaSourceUnavailable(system_error(2, No such file))",
         "MomentPublishError.mediaSourceUnavailable(system_error(2, No such file))"},
        {MomentPublishError::mediaSourceUnavailable(""), "无法读取所选媒体原文件：MomentPublishError.mediaSourceUnavailable()",
         "MomentPublishError.mediaSourceUnavailable()"},
        {MomentPublishError::mediaUploadFailed("ZunoError.network(upload refused)"), "媒体上传失败：ZunoError.network(upload refused)",
         "MomentPublishError.mediaUploadFailed(ZunoError.network(upload refused))"},
        {MomentPublishError::mediaUploadFailed(""), "媒体上传失败：", "MomentPublishError.mediaUploadFailed()"},
        {MomentPublishError::mediaUploaderUnavailable(), "媒体上传队列不可用：MomentPublishError.mediaUploaderUnavailable",
         "MomentPublishError.mediaUploaderUnavailable"},
        {MomentPublishError::invalidUploadResult(), "媒体上传结果缺少正式引用：MomentPublishError.invalidUploadResult",
         "MomentPublishError.invalidUploadResult"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_STREQ(c.error.what(), c.message);
        EXPECT_EQ(debugDescription(std::make_exception_ptr(c.error)), c.logged);
        EXPECT_EQ(shownDescription(std::make_exception_ptr(c.error)), c.logged);
    }
    EXPECT_NE(MomentPublishError::mediaSourceUnavailable("a"), MomentPublishError::mediaSourceUnavailable("b"));
    EXPECT_EQ(MomentPublishError::mediaUploaderUnavailable(), MomentPublishError::mediaUploaderUnavailable());
    EXPECT_NE(MomentPublishError::mediaUploaderUnavailable(), MomentPublishError::invalidUploadResult());
}

// What a person may read of an error: the log's rendering without paths, addresses, tokens or a
// server's reply text; codes and plain reasons stay.
TEST(MomentsDebugDescription, TheShownDescriptionLeavesOutWhatIsPrivate) {
    const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.c2lnbmF0dXJl0123456789";
    const std::string body = "<html><body><h1>502 Bad Gateway</h1> upstream 10.0.0.7:8080 said no</body></html>";
    struct Case {
        std::exception_ptr error;
        std::string logged;
        std::string shown;
    };
    const Case cases[] = {
        {std::make_exception_ptr(ZunoError::payload("moment.mediaNotReady")), "ZunoError.payload(moment.mediaNotReady)",
         "ZunoError.payload(moment.mediaNotReady)"},
        {std::make_exception_ptr(ZunoError::network("media upload HTTP 403")), "ZunoError.network(media upload HTTP 403)",
         "ZunoError.network(media upload HTTP 403)"},
        {std::make_exception_ptr(ZunoError::server(409, "feed.post_moment.staleData")), "ZunoError.server(409, feed.post_moment.staleData)",
         "ZunoError.server(409, feed.post_moment.staleData)"},
        {std::make_exception_ptr(ZunoError::server(502, body)), "ZunoError.server(502, " + body + ")", "ZunoError.server(502)"},
        {std::make_exception_ptr(ZunoError::network("PUT https://media.example/o/41?X-Sig=ab12cd34 failed")),
         "ZunoError.network(PUT https://media.example/o/41?X-Sig=ab12cd34 failed)", "ZunoError.network(PUT … failed)"},
        {std::make_exception_ptr(ZunoError::network("refused token " + token)), "ZunoError.network(refused token " + token + ")",
         "ZunoError.network(refused token …)"},
        {std::make_exception_ptr(std::runtime_error("cannot open /home/ann/.local/share/zunora/7/drafts/a.jpg: gone")),
         "cannot open /home/ann/.local/share/zunora/7/drafts/a.jpg: gone", "cannot open … gone"},
        {std::make_exception_ptr(std::filesystem::filesystem_error("copy", "/home/ann/secret.mov",
                                                                   std::make_error_code(std::errc::permission_denied))),
         "system_error(13, Permission denied)", "system_error(13, Permission denied)"},
        {std::make_exception_ptr(ZunoError::auth(AuthError::accountConflict(token, "Ann", "apple"))), "ZunoError.auth(accountConflict)",
         "ZunoError.auth(accountConflict)"},
        {std::make_exception_ptr(ZunoError::timeout(30)), "ZunoError.timeout(30.000000)", "ZunoError.timeout(30.000000)"},
        {std::make_exception_ptr(NetError(NetError::Kind::connection, "timed out")), "NetError.connection(timed out)",
         "NetError.connection(timed out)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(debugDescription(c.error), c.logged);
        EXPECT_EQ(shownDescription(c.error), c.shown);
    }
    // A long reason is cut short, never inside a character.
    const std::string x(75, 'x');
    EXPECT_EQ(shownDescription(std::make_exception_ptr(ZunoError::network(x + " 上传失败了"))), "ZunoError.network(" + x + " 上…)");
}

TEST(MomentsDebugDescription, NamesEveryErrorTheStoreMeets) {
    struct Case {
        std::exception_ptr error;
        const char* described;
    };
    const Case cases[] = {
        {nullptr, "nil"},
        {std::make_exception_ptr(ZunoError::payload("moment.mediaNotReady")), "ZunoError.payload(moment.mediaNotReady)"},
        {std::make_exception_ptr(NetError(NetError::Kind::connection, "reset")), "NetError.connection(reset)"},
        {std::make_exception_ptr(NetError(NetError::Kind::upgradeRefused, "403", 403)), "NetError.upgradeRefused(403)"},
        {std::make_exception_ptr(NetError(NetError::Kind::insecureCredentials, "http")), "NetError.insecureCredentials(http)"},
        {std::make_exception_ptr(NetError(NetError::Kind::invalidURL, "x")), "NetError.invalidURL(x)"},
        {std::make_exception_ptr(NetError(NetError::Kind::tooLarge, "body")), "NetError.tooLarge(body)"},
        {std::make_exception_ptr(NetError(NetError::Kind::cancelled, "stop")), "NetError.cancelled(stop)"},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::no_such_file_or_directory))),
         "system_error(2, No such file or directory)"},
        {std::make_exception_ptr(std::runtime_error("plain")), "plain"},
        {std::make_exception_ptr(42), "unknown error"},
    };
    for (const auto& c : cases) EXPECT_EQ(debugDescription(c.error), c.described);
}

TEST(MomentsRecords, VisibilityReachesTheCoreCaseOfTheSameName) {
    const std::pair<MomentVisibility, std::int32_t> cases[] = {{MomentVisibility::public_, 0},
                                                               {MomentVisibility::friends, 1},
                                                               {MomentVisibility::private_, 2},
                                                               {MomentVisibility::partialAllow, 3},
                                                               {MomentVisibility::partialDeny, 4}};
    for (const auto& [app, wire] : cases) EXPECT_EQ(zuno::rawValue(MomentsStore::momentVisibilityForZunoCore(app)), wire);
}

} // namespace
} // namespace zuno::moments

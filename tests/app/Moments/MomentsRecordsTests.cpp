#include <gtest/gtest.h>

#include "app/Moments/MomentPublishError.hpp"
#include "app/Moments/MomentUploadQueueItem.hpp"
#include "app/Moments/MomentsModels.hpp"
#include "app/Moments/MomentsStore.hpp"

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

TEST(MomentsPublishError, MessagesAndEquality) {
    EXPECT_EQ(MomentPublishError::mediaUploadFailed("").message(), "媒体上传失败：");
    EXPECT_EQ(MomentPublishError::mediaUploadFailed("x").message(), "媒体上传失败：x");
    EXPECT_EQ(MomentPublishError::mediaSourceUnavailable("").message(),
              "无法读取所选媒体原文件：MomentPublishError.mediaSourceUnavailable()");
    EXPECT_EQ(MomentPublishError::mediaUploaderUnavailable().message(),
              "媒体上传队列不可用：MomentPublishError.mediaUploaderUnavailable");
    EXPECT_EQ(MomentPublishError::invalidUploadResult().message(), "媒体上传结果缺少正式引用：MomentPublishError.invalidUploadResult");
    EXPECT_NE(MomentPublishError::mediaSourceUnavailable("a"), MomentPublishError::mediaSourceUnavailable("b"));
    EXPECT_EQ(MomentPublishError::mediaUploaderUnavailable(), MomentPublishError::mediaUploaderUnavailable());
    EXPECT_NE(MomentPublishError::mediaUploaderUnavailable(), MomentPublishError::invalidUploadResult());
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

/*
 * Checks how a moments cover is prepared, labelled and reported when it fails, and how the feed's
 * chrome and its empty and error states behave. Failure texts and picture reduction are called as
 * plain functions; the views are drawn through a ViewHarness in a TestHost and then queried or
 * tapped. The harness lambda reads local variables by reference, so a test that changes them must
 * call invalidate() and then settle() before it looks again. Failure strings link the two halves:
 * prepareMomentCover produces "moment_cover_failed step=..." texts, and momentCoverFailureText
 * shortens such texts for the label.
 */
#include <gtest/gtest.h>

#include "app/Moments/MomentChrome.hpp"
#include "app/Moments/MomentCoverImage.hpp"
#include "app/Moments/MomentCoverLabel.hpp"
#include "tests/app/MomentsViews/MomentsViewsFixture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::momtest;

TEST(MomentCoverFailureText, StatusFirstThenTheStepElseTheHead) {
    struct Case {
        const char* failure;
        const char* message;
    };
    // A numeric status wins even when a known step is present: step=presign with status=500 gives
    // HTTP 500. Steps without wording of their own, such as prepare, or put without a status, fall
    // back to the first 24 characters of the raw text. The cut counts characters, not bytes, as
    // the long Chinese case shows. "status=abc step=Presign" matches neither rule, because abc is
    // no number and step names are case-sensitive, and its 23 characters fit whole.
    const Case cases[] = {
        {"moment_cover_failed step=put status=413 mediaFileID=9 bytes=1200 body=too large", "封面上传失败：HTTP 413"},
        {"moment_cover_failed step=confirm reason=missing_confirmed_url mediaFileID=9 presignID=4 bytes=1200", "封面上传失败：上传确认失败"},
        {"moment_cover_failed step=presign reason=missing_upload_url mediaFileID=9 bytes=1200", "封面上传失败：上传授权失败"},
        {"moment_cover_failed step=presign status=500 bytes=3", "封面上传失败：HTTP 500"},
        {"moment_cover_failed step=photo_load reason=no_data", "封面上传失败：照片读取失败"},
        {"moment_cover_failed step=image_decode bytes=7 reason=unsupported_image_data", "封面上传失败：图片格式不支持"},
        {"moment_cover_failed step=image_compress sourceBytes=7 reason=jpeg_encoding_failed", "封面上传失败：图片压缩失败"},
        {"moment_cover_failed step=update_profile mediaFileID=9 bytes=1 url=x error=e", "封面上传失败：封面保存失败"},
        {"moment_cover_failed step=prepare reason=client_unavailable", "封面上传失败：moment_cover_failed step"},
        {"moment_cover_failed step=put mediaFileID=9 bytes=1 error=reset", "封面上传失败：moment_cover_failed step"},
        {"status=abc step=Presign", "封面上传失败：status=abc step=Presign"},
        {"ten chars!", "封面上传失败：ten chars!"},
        {"封面上传遇到了一个非常非常长的问题需要看日志才能知道原因是什么", "封面上传失败：封面上传遇到了一个非常非常长的问题需要看日志才能"},
    };
    for (const auto& c : cases) EXPECT_EQ(momentCoverFailureText(c.failure), c.message) << c.failure;
}

TEST(MomentCoverPickerLabel, ShowsCoverSpinnerAndFailureAsTheStoreSays) {
    MomentCoverPickerLabel label{{}, "一个很长很长很长很长很长很长的名字", std::nullopt, false, std::nullopt};
    // The lambda holds label by reference, so the assignments below change what the next settle
    // draws.
    auto harness = std::make_shared<ViewHarness>([&] { return label.body(); });
    TestHost host(harness);
    EXPECT_TRUE(host.exists(Query::byId("MomentCoverEmpty")));
    EXPECT_TRUE(host.exists(Query::byKind(Kind::gradient)));
    EXPECT_TRUE(host.exists(Query::byText("更换封面")));
    EXPECT_FALSE(host.exists(Query::byId("MomentCoverUploading")));
    EXPECT_FALSE(host.exists(Query::byId("MomentCoverError")));
    auto& name = host.get(Query::byId("MomentCoverName"));
    EXPECT_EQ(name.mod("lineLimit")->arg("max"), "1");

    // Bytes that are present but cannot be decoded: the label leaves its empty state, yet has no
    // picture to draw.
    label.coverData = garbage();
    label.isUploading = true;
    label.errorMessage = "moment_cover_failed step=put status=413 mediaFileID=9";
    invalidate();
    host.settle();
    EXPECT_TRUE(host.exists(Query::byId("MomentCoverLoaded"))) << "undecodable data still counts as loaded";
    EXPECT_FALSE(host.exists(Query::byId("MomentCoverPicture")));
    EXPECT_TRUE(host.exists(Query::byId("MomentCoverUploading"))) << "spinner and failure together";
    EXPECT_EQ(textOf(host, "MomentCoverError"), "封面上传失败：HTTP 413");
    // The accessibility label keeps the whole raw failure, while the visible text is cut down to
    // the status.
    EXPECT_EQ(host.get(Query::byId("MomentCoverError")).more().accessibilityLabel, "封面上传失败 moment_cover_failed step=put status=413 mediaFileID=9");

    label.coverData = png(8, 4);
    label.isUploading = false;
    label.errorMessage = "";
    invalidate();
    host.settle();
    EXPECT_TRUE(host.exists(Query::byId("MomentCoverPicture")));
    EXPECT_FALSE(host.exists(Query::byId("MomentCoverError"))) << "an empty failure text shows nothing";
    EXPECT_FALSE(host.exists(Query::byId("MomentCoverUploading")));
}

TEST(MomentChrome, TrailingButtonOnlyWithBothSymbolAndAction) {
    int taps = 0;
    struct Case {
        const char* name;
        std::optional<std::string> symbol;
        bool action;
        bool shown;
    };
    for (const auto& c : {Case{"both", "gear", true, true}, Case{"symbol only", "gear", false, false},
                          Case{"action only", std::nullopt, true, false}, Case{"neither", std::nullopt, false, false}}) {
        // A nullptr becomes an empty std::function, which the chrome must treat as having no
        // action even when a symbol is given.
        MomentChrome chrome{"详情", c.symbol, c.action ? std::function<void()>([&] { ++taps; }) : nullptr};
        auto harness = std::make_shared<ViewHarness>([&] { return NavigationStack(chrome.wrap(Text("body"))); });
        TestHost host(harness);
        EXPECT_EQ(host.exists(Query::byId("MomentChromeTrailing")), c.shown) << c.name;
        EXPECT_TRUE(host.exists(Query::byText("body"))) << c.name;
        if (c.shown) host.tap(Query::byId("MomentChromeTrailing"));
    }
    // The counter spans all four cases, and just the "both" case taps, so the total is one.
    EXPECT_EQ(taps, 1);
}

TEST(MomentsFeedStates, EmptyComposesAndErrorRetries) {
    int composes = 0, retries = 0;
    auto harness = std::make_shared<ViewHarness>([&] {
        return VStack({MomentsEmptyState([&] { ++composes; }), MomentsErrorState("moment_client_unavailable", [&] { ++retries; })});
    });
    TestHost host(harness);
    EXPECT_TRUE(host.exists(Query::byText("还没有朋友动态")));
    EXPECT_TRUE(host.exists(Query::bySymbol("photo.on.rectangle.angled")));
    EXPECT_TRUE(host.exists(Query::byText("朋友圈加载失败")));
    EXPECT_EQ(textOf(host, "MomentsErrorMessage"), "moment_client_unavailable");
    host.tap(Query::byText("拍一张"));
    host.tap(Query::byText("重试"));
    host.tap(Query::byText("重试"));
    // The two buttons are tapped a different number of times, so swapped callbacks would show
    // here.
    EXPECT_EQ(composes, 1);
    EXPECT_EQ(retries, 2);
}

TEST(MomentCoverImage, BoundsNeverEnlargesAndKeepsAtLeastOnePixel) {
    struct Case {
        int w, h;
        std::optional<std::pair<int, int>> target;
    };
    // The longer side is held to 2048 and the other follows: 4032x3024 gives 3024 * 2048 / 4032 =
    // 1536. For 1x5000 the short side would come to 0.4 and is raised to 1. A zero side has no
    // target size at all.
    const Case cases[] = {
        {4032, 3024, std::pair{2048, 1536}}, {1200, 800, std::pair{1200, 800}}, {1, 5000, std::pair{1, 2048}},
        {2048, 2048, std::pair{2048, 2048}}, {3000, 2, std::pair{2048, 1}},     {0, 0, std::nullopt},
        {0, 10, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(momentCoverTargetSize(c.w, c.h), c.target) << c.w << "x" << c.h;
}

TEST(MomentCoverImage, PickedPictureBecomesAnOpaqueJpegOrAStepFailure) {
    // Half transparent red: drawn on white it comes out light red.
    auto clear = solid(2100, 700, 255, 0, 0, 128);
    auto out = prepareMomentCover(*media::encodePng(clear));
    ASSERT_TRUE(std::holds_alternative<Bytes>(out));
    const auto& jpeg = std::get<Bytes>(out);
    ASSERT_GE(jpeg.size(), 3u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    auto decoded = media::decodeImage(jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 2048);
    // 700 * 2048 / 2100 is 682.67, so the short side is rounded to 683, not cut to 682.
    EXPECT_EQ(decoded->height, 683);
    // The pixel at x 1000, y 300, well inside the picture; a row is 2048 pixels of four bytes.
    const auto* px = decoded->rgba.data() + (static_cast<std::size_t>(300) * 2048 + 1000) * 4;
    EXPECT_GT(px[0], 240);
    // Alpha 128 over white leaves 255 - 128 = 127 of green, where black would leave 0. The margin
    // of 8 allows for JPEG loss.
    EXPECT_NEAR(px[1], 127, 8) << "white under the transparency, not black";

    struct Failure {
        const char* name;
        std::optional<Bytes> loaded;
        std::string text;
    };
    // No data and empty data are different failures: the first stops at photo_load, while the
    // second counts as loaded and fails decoding with bytes=0.
    const Failure failures[] = {
        {"nothing loaded", std::nullopt, "moment_cover_failed step=photo_load reason=no_data"},
        {"not a picture", Bytes{1, 2, 3, 4, 5, 6, 7}, "moment_cover_failed step=image_decode bytes=7 reason=unsupported_image_data"},
        {"empty", Bytes{}, "moment_cover_failed step=image_decode bytes=0 reason=unsupported_image_data"},
    };
    for (const auto& f : failures) {
        auto r = prepareMomentCover(f.loaded);
        ASSERT_TRUE(std::holds_alternative<MomentCoverFailure>(r)) << f.name;
        EXPECT_EQ(std::get<MomentCoverFailure>(r).text, f.text) << f.name;
    }
    EXPECT_FALSE(compressedMomentCoverData(media::Image{})) << "a zero-sized picture compresses to nothing";
}

TEST(MomentCoverImage, TestCoverIsTheDarkGreenBandedPicture) {
    auto jpeg = testMomentCoverData();
    ASSERT_TRUE(jpeg);
    auto img = media::decodeImage(*jpeg);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 960);
    EXPECT_EQ(img->height, 540);
    // Reads the second of a pixel's four bytes, in rows 960 pixels wide.
    auto green = [&](int x, int y) { return img->rgba[(static_cast<std::size_t>(y) * 960 + x) * 4 + 1]; };
    EXPECT_LT(green(5, 5), 40) << "dark at the start of the gradient";
    EXPECT_GT(green(700, 300), green(100, 50)) << "lighter along the diagonal";
    // Both points share a column, and the gradient alone would make the lower one lighter, so a
    // darker value there must come from the band.
    EXPECT_LT(green(480, 500), green(480, 420)) << "the darker bottom band";
}

/*
 * Checks the QR tools against each other: pictures made by the fixtures or by the renderer are
 * read back by the detector or the plain reader. The card is then drawn in a TestHost and judged
 * by its texts and by the code in its image. Comparing read-back payloads keeps the tests
 * independent of the exact pixels.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Components/ZunoMyQRCodeCard.hpp"
#include "app/Components/ZunoQRCodeImageDetector.hpp"
#include "app/Components/ZunoQRCodeImageRenderer.hpp"
#include "platform/media/PngEncoder.hpp"
#include "platform/qr/QrCode.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/support/QrFixtures.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

TEST(ZunoQRCodeImageDetector, ReturnsTheFirstCodeWithTextTrimmed) {
    struct Case {
        const char* name;
        std::vector<std::string> codes;
        std::optional<std::string> expected;
    };
    const std::vector<Case> table = {
        {"surrounding blanks trimmed", {" \n zunora://user/7?id=@bo \t"}, "zunora://user/7?id=@bo"},
        {"blank code skipped", {"   \n ", "real code"}, "real code"},
        {"non-ASCII payload", {"你好 zunora"}, "你好 zunora"},
    };
    for (const auto& c : table) {
        auto png = test::qrPicturePng(c.codes);
        // Proves that the blank code really is in the picture, so leaving it out is the detector's
        // choice and not a failure to read it.
        ASSERT_EQ(qr::readQrCodes(png).size(), c.codes.size()) << c.name << ": every code is seen, blank ones too";
        EXPECT_EQ(ZunoQRCodeImageDetector::detect(png), c.expected) << c.name;
    }

    auto two = test::qrPicturePng({"left code", "right code"});
    // The expected value comes from the reader and not from the left-hand code, because the order
    // in which two codes are found is the reader's matter.
    EXPECT_EQ(ZunoQRCodeImageDetector::detect(two), qr::readQrCodes(two).at(0)) << "the code the reader lists first wins";
}

TEST(ZunoQRCodeImageDetector, FindsNothingWithoutACode) {
    EXPECT_EQ(ZunoQRCodeImageDetector::detect(bytesOf("GIF89a but not really")), std::nullopt);
    // 30 × 30 pixels at 4 bytes each, with the same value throughout: a valid picture with no
    // contrast in which a code could be found.
    auto blank = test::sideBySide({media::Image{30, 30, Bytes(30 * 30 * 4, 0x80)}});
    EXPECT_EQ(ZunoQRCodeImageDetector::detect(*media::encodePng(blank)), std::nullopt);
}

TEST(ZunoQRCodeImageRenderer, RendersWhatTheDetectorReadsBack) {
    auto png = ZunoQRCodeImageRenderer::image("zunora://user/42?id=@张三");
    ASSERT_TRUE(png);
    EXPECT_EQ(ZunoQRCodeImageDetector::detect(*png), "zunora://user/42?id=@张三");
    // The largest QR code holds 2,953 bytes in byte mode, so 4,000 letters cannot fit and the
    // renderer returns no picture.
    EXPECT_FALSE(ZunoQRCodeImageRenderer::image(std::string(4000, 'q'))) << "too long for one code";
}

// Wraps the card in a Component because TestHost takes one, and forwards to the card's own body().
struct CardScreen : Component {
    ZunoMyQRCodeCard card;
    explicit CardScreen(ZunoMyQRCodeCard c) : card(std::move(c)) {}
    View body() override { return card.body(); }
};

TEST(ZunoMyQRCodeCard, ShowsTheCodeWithNameAndHandleOrSaysWhyNot) {
    struct Case {
        const char* name;
        ZunoMyQRCodeCard card;
        std::vector<std::string> shown;
        bool image;
    };
    const std::vector<Case> table = {
        {"signed out", {"", "我", "@me"}, {"登录后显示真实个人二维码"}, false},
        {"code, name and handle", {"zunora://user/42?id=@alice", "Alice", "@alice"}, {"Alice", "@alice"}, true},
        {"empty handle", {"zunora://user/42?id=", "Alice", ""}, {"Alice"}, true},
        {"renderer fails", {std::string(4000, 'q'), "Alice", "@alice"}, {"二维码生成失败"}, false},
    };
    for (const auto& c : table) {
        TestHost t(std::make_shared<CardScreen>(c.card));
        // The full list of texts is compared, so an empty handle must draw no text at all, not an
        // empty one.
        EXPECT_EQ(t.texts(), c.shown) << c.name << "\n" << t.dump();
        auto images = t.findAll(Query::byKind(Kind::image));
        // Stops the test on a wrong count, since images[0] below must exist whenever an image is
        // expected.
        ASSERT_EQ(images.size(), c.image ? 1u : 0u) << c.name;
        if (c.image) {
            EXPECT_EQ(qr::readQrCodes(*images[0]->more().imageBytes), std::vector<std::string>{c.card.payload});
        }
    }
}

} // namespace

/*
 * Tests QR codes as a round trip from payload to PNG and back, then on a picture with several
 * codes and on input that holds none. Where nothing can be read or made, the result is empty
 * instead of an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/Image.hpp"
#include "platform/media/PngEncoder.hpp"
#include "platform/qr/QrCode.hpp"
#include "tests/support/QrFixtures.hpp"

using namespace zuno;

namespace {

TEST(QrCode, RenderedCodesReadBackAsTheirPayload) {
    const std::vector<std::string> payloads = {
        "zunora://user/42?id=@alice",
        "二维码：你好，世界 🌏",          // UTF-8 bytes, not a guessed character set
        "  padded \n",                   // the reader keeps what the code holds
        std::string(1200, 'x'),          // a large code
        std::string("caf\xC3\xA9 \xE2\x82\xAC"),
    };
    for (const auto& payload : payloads) {
        auto png = qr::renderQrPng(payload);
        ASSERT_TRUE(png) << payload;
        auto image = media::decodeImage(*png);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, image->height);
        EXPECT_EQ(image->width % 12, 0) << "every module is a 12 by 12 block";
        // Comparing with a list of one also rules out the same code being reported twice.
        EXPECT_EQ(qr::readQrCodes(*png), std::vector<std::string>{payload});
    }
}

TEST(QrCode, ReadsEveryCodeOfAPictureAndSurvivesJpeg) {
    const std::vector<std::string> payloads = {"first code", "second code"};
    auto png = test::qrPicturePng(payloads);
    auto found = qr::readQrCodes(png);
    // The order of the found codes is not relied on; payloads is already in sorted order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, payloads);

    auto jpeg = media::encodeJpeg(*media::decodeImage(png), 0.8);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(qr::readQrCodes(*jpeg).size(), 2u) << "a photo-like encoding still reads";
}

TEST(QrCode, NothingIsFoundOrMadeWhereThereIsNothing) {
    EXPECT_TRUE(qr::readQrCodes(bytesOf("not a picture at all")).empty());
    EXPECT_TRUE(qr::readQrCodes(ByteView{}).empty());
    media::Image blank{64, 64, Bytes(64 * 64 * 4, 0xFF)};
    EXPECT_TRUE(qr::readQrCodes(blank).empty());
    // At four bytes a pixel, 10 by 10 needs 400 bytes and only 3 are there, so reading by the
    // stated size would overrun.
    EXPECT_TRUE(qr::readQrCodes(media::Image{10, 10, Bytes(3)}).empty()) << "size and pixels disagree";

    // The largest code holds 2331 bytes at level M, so 3000 cannot fit, while the 1200 above do.
    EXPECT_FALSE(qr::renderQrPng(std::string(3000, 'x'))) << "more than a level-M code holds";
    EXPECT_FALSE(qr::renderQrImage("abc", 0));
}

} // namespace

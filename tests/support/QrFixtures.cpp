/*
 * Lays images out in a row on one canvas and builds PNG pictures of several QR codes that way.
 * Each payload is rendered on its own, the images are joined by sideBySide and the result is
 * encoded; a failure in rendering or encoding throws, so a test never goes on with a partial
 * picture.
 */
#include "tests/support/QrFixtures.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/media/PngEncoder.hpp"
#include "platform/qr/QrCode.hpp"

namespace zuno::test {

media::Image sideBySide(const std::vector<media::Image>& images, int margin) {
    // Images 100x100 and 100x80 with margin 40 give width 40 + 140 + 140 = 320 and height 100 + 80
    // = 180.
    int width = margin, height = 0;
    for (const auto& i : images) {
        width += i.width + margin;
        height = std::max(height, i.height);
    }
    height += 2 * margin;
    media::Image out;
    out.width = width;
    out.height = height;
    // 0xFF in all four channels is opaque white.
    out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0xFF);
    int x0 = margin;
    for (const auto& i : images) {
        // Rows are copied one by one because the canvas is wider than the image; all images start
        // at the top margin.
        for (int y = 0; y < i.height; ++y)
            std::copy_n(i.rgba.begin() + static_cast<std::ptrdiff_t>(y) * i.width * 4, i.width * 4,
                        out.rgba.begin() + (static_cast<std::ptrdiff_t>(y + margin) * width + x0) * 4);
        x0 += i.width + margin;
    }
    return out;
}

Bytes qrPicturePng(const std::vector<std::string>& payloads, int scale) {
    std::vector<media::Image> codes;
    for (const auto& p : payloads) {
        auto image = qr::renderQrImage(p, scale);
        if (!image) throw std::runtime_error("payload does not fit a QR code");
        codes.push_back(std::move(*image));
    }
    auto png = media::encodePng(sideBySide(codes));
    if (!png) throw std::runtime_error("PNG encoding failed");
    return *png;
}

} // namespace zuno::test

/*
 * Turns the bytes a picker returned into a bounded JPEG for the cover, or into a failure text.
 * Data runs through decoding, target size, flattening onto white, scaling and encoding, and a
 * stage that yields nothing ends the run. The failure texts carry step= tokens that
 * momentCoverFailureText looks for. A fixed gradient picture is also drawn pixel by pixel and
 * encoded at the same quality.
 */
#include "app/Moments/MomentCoverImage.hpp"

#include <algorithm>
#include <cmath>

namespace zuno {

std::optional<std::pair<int, int>> momentCoverTargetSize(int width, int height) {
    const int longer = std::max(width, height);
    if (width <= 0 || height <= 0 || longer <= 0) return std::nullopt;
    // One factor serves both sides, which keeps the proportions: 4096 x 1000 gives 0.5 and so 2048
    // x 500. For 10000 x 2 the short side rounds to 0, and the floor in `side` raises it to 1.
    const double factor = longer > momentCoverMaxSide ? static_cast<double>(momentCoverMaxSide) / longer : 1.0;
    const auto side = [&](int v) { return std::max(1, static_cast<int>(std::lround(v * factor))); };
    return std::pair{side(width), side(height)};
}

std::optional<Bytes> compressedMomentCoverData(const media::Image& image) {
    const auto target = momentCoverTargetSize(image.width, image.height);
    // The buffer must hold exactly four bytes per pixel. The product is taken in size_t, so large
    // sides do not overflow int.
    if (!target || image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) return std::nullopt;
    // Transparent parts become white, as drawing on an opaque white canvas leaves them.
    media::Image opaque = image;
    for (std::size_t i = 0; i + 3 < opaque.rgba.size(); i += 4) {
        const unsigned a = opaque.rgba[i + 3];
        // Adding 127 rounds to the nearest value: black at alpha 128 gives (0 + 32385 + 127) / 255
        // = 127. Alpha has to be read before it is overwritten with 255.
        for (std::size_t c = 0; c < 3; ++c) opaque.rgba[i + c] = static_cast<std::uint8_t>((opaque.rgba[i + c] * a + 255 * (255 - a) + 127) / 255);
        opaque.rgba[i + 3] = 255;
    }
    auto drawn = media::renderImage(opaque, target->first, target->second);
    if (!drawn) return std::nullopt;
    return media::encodeJpeg(*drawn, momentCoverJPEGQuality);
}

std::optional<Bytes> testMomentCoverData() {
    constexpr int w = 960, h = 540;
    media::Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    struct Stop {
        double at, r, g, b;
    };
    static constexpr Stop stops[] = {{0, 0.06, 0.10, 0.09}, {0.58, 0.16, 0.40, 0.34}, {1, 0.30, 0.48, 0.42}};
    // Position along the diagonal from (0, 0) to (960, 540).
    const double len2 = double(w) * w + double(h) * h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Projects the pixel centre onto the diagonal; the point (480, 270) gives 606600 /
            // 1213200 = 0.5.
            const double t = std::clamp(((x + 0.5) * w + (y + 0.5) * h) / len2, 0.0, 1.0);
            const Stop& a = t <= stops[1].at ? stops[0] : stops[1];
            const Stop& b = t <= stops[1].at ? stops[1] : stops[2];
            const double f = (t - a.at) / (b.at - a.at);
            double rgb[3] = {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
            // The two translucent bands along the bottom.
            if (y >= 370)
                for (auto& c : rgb) c = c * 0.92 + 0.08;
            // Rows from 455 down get both bands: 0.5 is first lightened to 0.54, then darkened to
            // 0.4428.
            if (y >= 455)
                for (auto& c : rgb) c = c * 0.82;
            auto* px = img.rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255));
            px[3] = 255;
        }
    }
    return media::encodeJpeg(img, momentCoverJPEGQuality);
}

MomentCoverPick prepareMomentCover(const std::optional<Bytes>& loaded) {
    if (!loaded) return MomentCoverFailure{"moment_cover_failed step=photo_load reason=no_data"};
    const std::string count = std::to_string(loaded->size());
    auto image = media::decodeImage(*loaded);
    if (!image) return MomentCoverFailure{"moment_cover_failed step=image_decode bytes=" + count + " reason=unsupported_image_data"};
    auto jpeg = compressedMomentCoverData(*image);
    if (!jpeg) return MomentCoverFailure{"moment_cover_failed step=image_compress sourceBytes=" + count + " reason=jpeg_encoding_failed"};
    return std::move(*jpeg);
}

} // namespace zuno

/*
 * Resizes a picture in two passes, first across and then down. For each axis a table is built that
 * lists, per output pixel, which source pixels it covers and how much each counts. The first pass
 * writes premultiplied floats at the new width and the old height; the second combines those rows,
 * divides the alpha back out and rounds to bytes.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/media/Image.hpp"

namespace zuno::media {

namespace {

// For each destination index, the source span it covers and each source pixel's weight.
struct Tap {
    std::int32_t first = 0;
    std::vector<float> weights;
};

// Shrinking 5 pixels to 2 gives a step of 2.5: the first output covers 0 to 2.5 with weights 0.4,
// 0.4 and 0.2, the second mirrors it. Equal sizes give single weights of 1, an exact copy.
std::vector<Tap> taps(std::int32_t source, std::int32_t target) {
    std::vector<Tap> out(static_cast<std::size_t>(target));
    const double step = static_cast<double>(source) / target;
    for (std::int32_t i = 0; i < target; ++i) {
        double lo = i * step, hi = (i + 1) * step;
        if (hi - lo < 1.0) { // enlarging: one source pixel around the centre
            const double c = (lo + hi) / 2;
            // The window is one pixel wide but may straddle two, which blends neighbours. Going
            // from 2 to 4, output 1 has its centre at 0.75 and covers 0.25 to 1.25, so the weights
            // are 0.75 and 0.25. Clamping keeps the window inside the picture at the edges.
            lo = std::clamp(c - 0.5, 0.0, source - 1.0);
            hi = lo + 1.0;
        }
        Tap& t = out[static_cast<std::size_t>(i)];
        t.first = static_cast<std::int32_t>(std::floor(lo));
        // The cap guards against rounding that pushes the upper end just past the last pixel.
        const auto last = std::min<std::int32_t>(source - 1, static_cast<std::int32_t>(std::ceil(hi)) - 1);
        double total = 0;
        for (std::int32_t s = t.first; s <= last; ++s) {
            const double w = std::min<double>(hi, s + 1) - std::max<double>(lo, s);
            t.weights.push_back(static_cast<float>(std::max(0.0, w)));
            total += std::max(0.0, w);
        }
        // Weights sum to 1, so brightness and opacity do not drift.
        for (float& w : t.weights) w = static_cast<float>(w / total);
    }
    return out;
}

} // namespace

std::optional<Image> renderImage(const Image& source, std::int32_t width, std::int32_t height) {
    if (source.width <= 0 || source.height <= 0 || width < 1 || height < 1 ||
        source.rgba.size() != std::size_t(source.width) * std::size_t(source.height) * 4)
        return std::nullopt;
    const auto xs = taps(source.width, width);
    const auto ys = taps(source.height, height);

    // Horizontal pass into floats (premultiplied, so transparent pixels do not bleed colour).
    std::vector<float> mid(std::size_t(width) * std::size_t(source.height) * 4, 0.0f);
    for (std::int32_t y = 0; y < source.height; ++y) {
        const std::uint8_t* row = source.rgba.data() + std::size_t(y) * std::size_t(source.width) * 4;
        for (std::int32_t x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const Tap& t = xs[std::size_t(x)];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const std::uint8_t* p = row + (std::size_t(t.first) + k) * 4;
                // Colour is scaled by alpha as 0 to 1, while alpha itself stays in 0 to 255.
                const float a = p[3] / 255.0f, w = t.weights[k];
                acc[0] += p[0] * a * w;
                acc[1] += p[1] * a * w;
                acc[2] += p[2] * a * w;
                acc[3] += p[3] * w;
            }
            std::copy(acc, acc + 4, &mid[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]);
        }
    }
    Image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
    for (std::int32_t y = 0; y < height; ++y) {
        const Tap& t = ys[std::size_t(y)];
        for (std::int32_t x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const float* p = &mid[((std::size_t(t.first) + k) * std::size_t(width) + std::size_t(x)) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * t.weights[k];
            }
            std::uint8_t* o = &out.rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            const float a = acc[3] / 255.0f;
            for (int c = 0; c < 3; ++c) {
                // Averaging opaque red with a fully transparent pixel leaves red 127.5 and alpha
                // 127.5; dividing by 0.5 restores red 255. Zero alpha gives black rather than a
                // division by zero.
                const float v = a > 0 ? acc[c] / a : 0.0f;
                o[c] = static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, v) + 0.5f));
            }
            o[3] = static_cast<std::uint8_t>(std::min(255.0f, acc[3] + 0.5f));
        }
    }
    return out;
}

} // namespace zuno::media

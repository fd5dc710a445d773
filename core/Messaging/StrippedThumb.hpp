#pragma once
#include <optional>

#include "platform/media/Image.hpp"

namespace zuno {

// A 17x17 JPEG (quality 0.3) of the whole picture, stretched to the square; empty when none
// could be made.
class StrippedThumb {
public:
    static constexpr std::int32_t side = 17;
    static constexpr double quality = 0.3;

    static Bytes build(const media::Image& image);
    static std::optional<media::Image> resize17x17(const media::Image& image);
    static std::optional<Bytes> jpegData(const media::Image& image, double quality);
};

} // namespace zuno

#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"
#include "platform/media/Image.hpp"

namespace zuno {

// A picked photo ready for cropping: decoded upright (its orientation tag applied), a smaller
// copy to show while moving and zooming, and a fresh id so every pick opens a fresh sheet.
struct AvatarCropSource {
    // Picked photos above this many pixels are refused rather than decoded.
    static constexpr std::uint64_t maxPixels = 50'000'000;

    std::string id;
    std::shared_ptr<const media::Image> image;
    std::shared_ptr<const Bytes> preview;

    // Nothing when the bytes are no picture of positive size. Blocking: run off the main thread.
    static std::optional<AvatarCropSource> make(ByteView pickedData, std::uint64_t pixelLimit = maxPixels);
    bool operator==(const AvatarCropSource& other) const { return id == other.id; }
};

} // namespace zuno

#pragma once
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/Bytes.hpp"
#include "platform/media/Image.hpp"

namespace zuno {

inline constexpr int momentCoverMaxSide = 2048;
inline constexpr double momentCoverJPEGQuality = 0.82;

// The pixel size a cover of this size is drawn at: at most 2048 on the longer side, never
// enlarged, at least 1 on each. Nothing when a side is not positive.
std::optional<std::pair<int, int>> momentCoverTargetSize(int width, int height);

// A picked picture as the cover: bounded, drawn on white (no transparency), JPEG at 0.82.
std::optional<Bytes> compressedMomentCoverData(const media::Image& image);

// The fixed dark-green 960 x 540 cover of the test button, as JPEG.
std::optional<Bytes> testMomentCoverData();

// The outcome of a picked cover: the JPEG to upload, or the failure text for the store.
struct MomentCoverFailure {
    std::string text;
};
using MomentCoverPick = std::variant<Bytes, MomentCoverFailure>;
// `loaded` is what the picker gave: bytes, or nothing ("no_data").
MomentCoverPick prepareMomentCover(const std::optional<Bytes>& loaded);

} // namespace zuno

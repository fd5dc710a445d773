#pragma once
#include <cstdint>
#include <optional>

#include "platform/foundation/Bytes.hpp"

namespace zuno::moments {

inline constexpr double momentPictureQuality = 0.86;
inline constexpr double momentCoverQuality = 0.82;
inline constexpr std::int32_t momentPictureMaxSide = 2048;
// Bounds the decoder before it allocates: a picture larger than this is refused, not scaled.
inline constexpr std::uint64_t momentPictureMaxDecodedPixels = 100'000'000;

// A picked picture made ready to post: decoded upright (its orientation tag applied), scaled so
// its longer side is at most `maxSide` pixels, drawn on opaque white and encoded as JPEG at
// `quality`. None when the bytes are no picture this platform decodes; the caller then sends the
// original bytes with their own type, as it does for a picture of more than `pixelLimit` pixels.
// Blocking: run it off the main executor.
std::optional<Bytes> normalizedMomentPicture(ByteView data, double quality, std::int32_t maxSide = momentPictureMaxSide,
                                             std::uint64_t pixelLimit = momentPictureMaxDecodedPixels);

} // namespace zuno::moments

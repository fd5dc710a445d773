#pragma once
#include <cstdint>
#include <optional>

#include "platform/foundation/Bytes.hpp"

namespace zuno::moments {

inline constexpr double momentPictureQuality = 0.86;
inline constexpr double momentCoverQuality = 0.82;
inline constexpr std::int32_t momentPictureMaxSide = 2048;

// A picked picture made ready to post: decoded upright (its orientation tag applied), scaled so
// its longer side is at most `maxSide` pixels, drawn on opaque white and encoded as JPEG at
// `quality`. None when the bytes are no picture this platform decodes; the caller then sends the
// original bytes with their own type. Blocking: run it off the main executor.
std::optional<Bytes> normalizedMomentPicture(ByteView data, double quality, std::int32_t maxSide = momentPictureMaxSide);

} // namespace zuno::moments

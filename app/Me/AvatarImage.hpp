#pragma once
#include <optional>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

inline constexpr int avatarSide = 512;
inline constexpr double avatarJPEGQuality = 0.86;

// A picked picture as the avatar: its centred square, scaled to 512 by 512 pixels, as JPEG at
// quality 0.86. Nothing when the bytes are not a picture or it has no area.
std::optional<Bytes> avatarJPEGData(ByteView imageData);

} // namespace zuno

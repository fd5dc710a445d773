#pragma once
#include <optional>

#include "platform/foundation/Bytes.hpp"
#include "platform/media/Image.hpp"

namespace zuno::media {

// Lossless PNG of an RGBA image; nothing for an empty image.
std::optional<Bytes> encodePng(const Image& image);

} // namespace zuno::media

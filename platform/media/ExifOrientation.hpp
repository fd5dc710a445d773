#pragma once
#include <cstdint>

#include "platform/foundation/Bytes.hpp"

namespace zuno::media {

// The orientation tag (1..8) of an Exif APP1 payload ("Exif\0\0" + TIFF), 1 when absent or unreadable.
int exifOrientation(ByteView app1);

} // namespace zuno::media

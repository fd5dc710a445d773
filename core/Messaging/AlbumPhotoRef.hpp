#pragma once
#include <vector>

#include "core/Messaging/PhotoSizeRef.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// One photo of an album message: its stored renditions and its small blurred preview.
struct AlbumPhotoRef {
    std::vector<PhotoSizeRef> sizes;
    Bytes strippedThumb;
    bool operator==(const AlbumPhotoRef&) const = default;
};

} // namespace zuno

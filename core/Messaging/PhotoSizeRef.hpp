#pragma once
#include <cstdint>
#include <string>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// One stored rendition of a photo (a size tier), as a media message payload names it.
struct PhotoSizeRef {
    std::string type;
    std::string objectRef;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t byteSize = 0;
    Bytes contentKey;
    bool operator==(const PhotoSizeRef&) const = default;
};

} // namespace zuno

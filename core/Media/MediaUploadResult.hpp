#pragma once
#include <cstdint>
#include <string>

#include "core/Media/MediaUploadState.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// What a finished upload hands to the moment post.
struct MediaUploadResult {
    std::int64_t mediaFileID = 0;
    std::int64_t objectID = 0;
    MediaUploadState state; // ready with the media file id, or processing
    std::string url;        // the stored body's path or address, as the server gave it
    Bytes momentEnvelope;
    std::int32_t headerVersion = 0;
    bool operator==(const MediaUploadResult&) const = default;
};

} // namespace zuno

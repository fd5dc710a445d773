#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// What the media pipeline hands the message payload writers: each rendition it produced and
// where that rendition was uploaded. Content keys are their raw 32 bytes.
struct PhotoSizeOutput {
    std::string type;
    Bytes data;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PhotoSizeOutput&) const = default;
};

struct ChunkedUploadResult {
    std::string objectRef;
    std::string contentKeyHandle;
    Bytes strippedThumb;
    bool operator==(const ChunkedUploadResult&) const = default;
};

struct MediaPipelineResult {
    std::vector<std::pair<PhotoSizeOutput, ChunkedUploadResult>> pairedSizes;
    Bytes contentKey;
    Bytes strippedThumb;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t byteSize = 0;
    std::int32_t durationMs = 0;
    bool operator==(const MediaPipelineResult&) const = default;
};

} // namespace zuno

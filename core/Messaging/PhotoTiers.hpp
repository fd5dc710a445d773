#pragma once
#include <vector>

#include "core/Network/Api/MediaPipelineRecords.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// A picked photo turned into its size tiers and stripped thumbnail.
struct PhotoTiers {
    bool decoded = false; // false when the bytes are no image the decoder reads
    std::vector<PhotoSizeOutput> tiers;
    Bytes strippedThumb;
};

// Decoding, resampling and JPEG encoding: all of it blocking, so callers run it on the pool.
PhotoTiers buildPhotoTiers(ByteView encodedImage);

} // namespace zuno

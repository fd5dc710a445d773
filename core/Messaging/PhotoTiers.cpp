/*
 * Decodes a photo once and makes both the tiers and the thumbnail from that image; the thumbnail
 * is skipped when no tier came out.
 */
#include "core/Messaging/PhotoTiers.hpp"

#include <optional>

#include "core/Messaging/PhotoSizeBuilder.hpp"
#include "core/Messaging/StrippedThumb.hpp"
#include "platform/media/Image.hpp"

namespace zuno {

PhotoTiers buildPhotoTiers(ByteView encodedImage) {
    PhotoTiers out;
    const std::optional<media::Image> image = media::decodeImage(encodedImage);
    if (!image) return out;
    out.decoded = true;
    out.tiers = PhotoSizeBuilder::build(*image);
    if (!out.tiers.empty()) out.strippedThumb = StrippedThumb::build(*image);
    return out;
}

} // namespace zuno

#pragma once
#include "platform/media/Image.hpp"
#include "platform/media/VideoAsset.hpp"

namespace zuno::media {

// The first picture of the asset's first video track at full size, turned by the track's
// preferred transform when `appliesPreferredTrackTransform` is set. Throws VideoError when the
// file has no video track or no picture can be decoded from it.
Image copyFirstVideoFrame(const VideoAsset& asset, bool appliesPreferredTrackTransform);

// The image turned by a transform that maps the picture onto itself by quarter turns and
// mirrors (the orientations a camera records); the translation is ignored. Any other transform
// leaves the image as it is.
Image transformImage(const Image& image, const AffineTransform& t);

} // namespace zuno::media

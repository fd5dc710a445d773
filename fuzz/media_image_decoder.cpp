// Pictures come from files and other clients: the JPEG/PNG decoder (with its EXIF orientation
// reader) must refuse broken data without crashing, and keep within its pixel limit.
#include <cstddef>
#include <cstdint>

#include "platform/media/ExifOrientation.hpp"
#include "platform/media/Image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zuno::ByteView input(data, size);
    const int orientation = zuno::media::exifOrientation(input);
    if (orientation < 1 || orientation > 8) __builtin_trap();
    const auto image = zuno::media::decodeImage(input, 1 << 20);
    if (!image) return 0;
    if (std::uint64_t(image->width) * std::uint64_t(image->height) > (1u << 20)) __builtin_trap();
    if (image->rgba.size() != std::size_t(image->width) * std::size_t(image->height) * 4) __builtin_trap();
    (void)zuno::media::encodeJpeg(*image, 0.3);
    return 0;
}

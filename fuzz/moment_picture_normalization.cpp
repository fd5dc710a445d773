// Picked pictures come from anywhere: decoding, orientation, bounding and re-encoding must refuse
// broken data without crashing, and what comes out must be a picture within the bound.
#include <cstddef>
#include <cstdint>

#include "app/Moments/MomentPictureNormalization.hpp"
#include "platform/media/Image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zuno::ByteView input(data, size);
    // Small bounds keep each run quick and within the fuzzer's memory limit (a header alone can
    // claim a picture of 100 million pixels) while every scaling path is still taken.
    const auto jpeg = zuno::moments::normalizedMomentPicture(input, 0.5, 64, 4'000'000);
    if (!jpeg) return 0;
    const auto decoded = zuno::media::decodeImage(*jpeg);
    if (!decoded) __builtin_trap();
    if (decoded->width > 64 || decoded->height > 64 || decoded->width < 1 || decoded->height < 1) __builtin_trap();
    return 0;
}

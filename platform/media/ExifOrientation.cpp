/*
 * Finds the orientation tag by walking the first directory of the TIFF data inside an Exif
 * payload. The byte order mark picks how the two small readers assemble numbers, and each offset
 * is checked against the payload before it is read. Anything malformed gives 1, meaning upright.
 */
#include "platform/media/ExifOrientation.hpp"

#include <cstring>

namespace zuno::media {

int exifOrientation(ByteView app1) {
    // Six bytes of signature plus the eight-byte TIFF header, so the fixed reads below stay in
    // bounds.
    if (app1.size() < 6 + 8 || std::memcmp(app1.data(), "Exif\0\0", 6) != 0) return 1;
    const ByteView tiff = app1.subspan(6);
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
    else return 1;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    // Kept in 64 bits so that adding to a huge offset cannot wrap past the bounds check.
    const std::uint64_t ifd = u32(4);
    if (ifd + 2 > tiff.size()) return 1;
    const std::uint32_t count = u16(static_cast<std::size_t>(ifd));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = ifd + 2 + std::uint64_t{i} * 12;
        if (entry + 12 > tiff.size()) return 1;
        const auto at = static_cast<std::size_t>(entry);
        if (u16(at) != 0x0112) continue;
        if (u16(at + 2) != 3) return 1; // SHORT
        // A SHORT sits in the first two bytes of the value field in either byte order.
        const std::uint32_t value = u16(at + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

} // namespace zuno::media

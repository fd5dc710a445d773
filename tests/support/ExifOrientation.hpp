#pragma once
// Camera pictures as a phone writes them: the pixels stored as taken, their turn in an Exif tag.
#include <cstdint>

#include "platform/foundation/Bytes.hpp"

namespace zuno::test {

// `jpeg` with an Exif segment carrying `orientation` (1 to 8) inserted after its start marker.
inline Bytes withExifOrientation(const Bytes& jpeg, std::uint8_t orientation) {
    const Bytes app1 = {0xFF, 0xE1, 0x00, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                        0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0};
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

} // namespace zuno::test

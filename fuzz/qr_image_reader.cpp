// QR codes are read from picked photos and camera frames: the reader must survive any picture
// and hand back valid UTF-8, whatever the code holds.
#include <cstddef>
#include <cstdint>

#include "platform/foundation/Utf8.hpp"
#include "platform/qr/QrCode.hpp"

namespace {
void check(const std::vector<std::string>& codes) {
    for (const auto& c : codes)
        if (!zuno::isValidUtf8(c)) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(zuno::qr::readQrCodes(zuno::ByteView(data, size)));
    // The same bytes as the grey pixels of a small picture, straight to the reader.
    if (size < 2) return 0;
    const std::int32_t width = 21 + data[0] % 100;
    const std::int32_t height = static_cast<std::int32_t>((size - 1) / static_cast<std::size_t>(width));
    if (height < 21) return 0;
    zuno::media::Image picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (std::int32_t i = 0; i < width * height; ++i) {
        const std::uint8_t grey = data[1 + i];
        picture.rgba.insert(picture.rgba.end(), {grey, grey, grey, 0xFF});
    }
    check(zuno::qr::readQrCodes(picture));
    return 0;
}

// Rendering through libqrencode, reading through zbar.
#include "platform/qr/QrCode.hpp"

#include <cstdlib>
#include <memory>

#include <qrencode.h>
#include <zbar.h>

#include "platform/foundation/Utf8.hpp"
#include "platform/media/PngEncoder.hpp"

namespace zuno::qr {

using namespace zbar;  // the C API sits in a namespace when included from C++

namespace {

// Counted in modules and added on each side, so it grows with the scale.
constexpr int kQuietZone = 4;
// Larger pictures are refused before the reader walks them.
constexpr std::uint64_t kMaxReadPixels = 40'000'000;

// These deleters let unique_ptr release the C libraries' objects on each early return.
struct QrCodeFree {
    void operator()(QRcode* c) const { QRcode_free(c); }
};
struct ScannerFree {
    void operator()(zbar_image_scanner_t* s) const { zbar_image_scanner_destroy(s); }
};
struct ImageFree {
    void operator()(zbar_image_t* i) const { zbar_image_destroy(i); }
};

} // namespace

// The side is (code width + 8) * scale: a 21-module code at scale 12 gives 29 * 12 = 348 pixels.
std::optional<media::Image> renderQrImage(std::string_view payload, int scale) {
    if (scale < 1) return std::nullopt;
    // Version 0 lets the library pick the smallest code that holds the payload; it returns null
    // when none does.
    std::unique_ptr<QRcode, QrCodeFree> code(
        QRcode_encodeData(static_cast<int>(payload.size()), reinterpret_cast<const unsigned char*>(payload.data()), 0, QR_ECLEVEL_M));
    if (!code) return std::nullopt;
    const int modules = code->width + 2 * kQuietZone;
    const std::int64_t side = static_cast<std::int64_t>(modules) * scale;
    // Also gives nothing for a very large scale: the widest code, 177 modules, makes 185 with its
    // border, so scale 108 (19980 pixels) passes and 109 (20165) does not.
    if (side > 20000) return std::nullopt;
    media::Image image;
    image.width = image.height = static_cast<std::int32_t>(side);
    // Starts out white and opaque, so only dark modules need drawing and the alpha bytes are never
    // touched again.
    image.rgba.assign(static_cast<std::size_t>(side * side * 4), 0xFF);
    for (int my = 0; my < code->width; ++my) {
        for (int mx = 0; mx < code->width; ++mx) {
            // The lowest bit of a module's byte says whether it is dark; the other bits describe
            // its role in the code.
            if (!(code->data[my * code->width + mx] & 1)) continue;
            for (int y = 0; y < scale; ++y) {
                const std::int64_t row = (static_cast<std::int64_t>(my + kQuietZone) * scale + y) * side;
                for (int x = 0; x < scale; ++x) {
                    const std::int64_t px = row + static_cast<std::int64_t>(mx + kQuietZone) * scale + x;
                    auto* p = image.rgba.data() + px * 4;
                    p[0] = p[1] = p[2] = 0;
                }
            }
        }
    }
    return image;
}

std::optional<Bytes> renderQrPng(std::string_view payload, int scale) {
    auto image = renderQrImage(payload, scale);
    if (!image) return std::nullopt;
    return media::encodePng(*image);
}

std::vector<std::string> readQrCodes(const media::Image& image) {
    std::vector<std::string> codes;
    const auto pixels = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
    // The buffer must hold exactly four bytes per pixel, since the loop below indexes it by
    // `pixels` alone.
    if (image.width <= 0 || image.height <= 0 || pixels > kMaxReadPixels || image.rgba.size() != pixels * 4) return codes;

    // Grey values as the reader wants them, over white where the picture is transparent.
    auto* grey = static_cast<unsigned char*>(std::malloc(pixels));
    if (!grey) return codes;
    for (std::uint64_t i = 0; i < pixels; ++i) {
        const auto* p = image.rgba.data() + i * 4;
        const unsigned luma = (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u;
        // Blends with white by alpha: a black pixel gives 255 at alpha 0, 127 at alpha 128 and 0
        // at alpha 255.
        grey[i] = static_cast<unsigned char>((luma * p[3] + 255u * (255u - p[3])) / 255u);
    }

    std::unique_ptr<zbar_image_scanner_t, ScannerFree> scanner(zbar_image_scanner_create());
    std::unique_ptr<zbar_image_t, ImageFree> zimage(zbar_image_create());
    if (!scanner || !zimage) {
        std::free(grey);
        return codes;
    }
    // Everything is switched off first and QR codes then back on; in the other order nothing would
    // be read.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    // The code's own bytes, not a guessed character set.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    zbar_image_set_format(zimage.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage.get(), static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
    // From here the image owns `grey` and releases it with free(), which is why it came from
    // malloc and why only the earlier exit frees it by hand.
    zbar_image_set_data(zimage.get(), grey, pixels, zbar_image_free_data);
    // Zero means no symbol and a negative result an error; both give an empty list.
    if (zbar_scan_image(scanner.get(), zimage.get()) <= 0) return codes;
    for (const zbar_symbol_t* s = zbar_image_first_symbol(zimage.get()); s; s = zbar_symbol_next(s)) {
        if (zbar_symbol_get_type(s) != ZBAR_QRCODE) continue;
        const char* data = zbar_symbol_get_data(s);
        const unsigned length = zbar_symbol_get_data_length(s);
        // The length is passed along because the code's bytes may contain zeros, which would cut a
        // C string short.
        codes.push_back(decodeUtf8Lenient(ByteView(reinterpret_cast<const std::uint8_t*>(data), length)));
    }
    return codes;
}

std::vector<std::string> readQrCodes(ByteView encodedImage) {
    // The decoder gets the same pixel limit that the other overload checks.
    auto image = media::decodeImage(encodedImage, kMaxReadPixels);
    if (!image) return {};
    return readQrCodes(*image);
}

} // namespace zuno::qr

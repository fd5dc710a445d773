#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.hpp"
#include "platform/media/Image.hpp"

namespace zuno::qr {

// A QR code of the payload's bytes as given (byte mode, error correction level M). Every module
// becomes a `scale` by `scale` block of black or white pixels, inside a white quiet zone of four
// modules. Nothing when the payload does not fit a code or the scale is below 1.
std::optional<media::Image> renderQrImage(std::string_view payload, int scale = 12);
std::optional<Bytes> renderQrPng(std::string_view payload, int scale = 12);

// The QR codes found in a picture, in the order the reader lists them, each the code's bytes
// read as UTF-8 (ill-formed sequences replaced). Nothing found is an empty list.
std::vector<std::string> readQrCodes(const media::Image& image);
// The same for encoded image bytes (JPEG or PNG); data that is not a picture finds nothing.
std::vector<std::string> readQrCodes(ByteView encodedImage);

} // namespace zuno::qr

#pragma once
#include <optional>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Draws a payload as a QR code picture: its UTF-8 bytes, error correction M, each module
// 12 by 12 pixels, as PNG.
class ZunoQRCodeImageRenderer {
public:
    ZunoQRCodeImageRenderer() = delete;
    // Nothing when the payload does not fit a code.
    static std::optional<Bytes> image(std::string_view payload);
};

} // namespace zuno

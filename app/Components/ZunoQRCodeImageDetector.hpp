#pragma once
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Reads a QR code out of a still picture (a photo picked from the album).
class ZunoQRCodeImageDetector {
public:
    ZunoQRCodeImageDetector() = delete;
    // The first code whose text is not empty once trimmed, trimmed; nothing when the bytes are
    // not a picture or hold no such code.
    static std::optional<std::string> detect(ByteView imageData);
};

} // namespace zuno

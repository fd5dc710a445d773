/*
 * Walks the decoder's messages in order and stops at the first with visible text: "  " followed by
 * " abc " gives "abc".
 */
#include "app/Components/ZunoQRCodeImageDetector.hpp"

#include "platform/foundation/Unicode.hpp"
#include "platform/qr/QrCode.hpp"

namespace zuno {

std::optional<std::string> ZunoQRCodeImageDetector::detect(ByteView imageData) {
    for (const auto& message : qr::readQrCodes(imageData)) {
        auto text = unicode::trimmed(message);
        if (!text.empty()) return std::string(text);
    }
    return std::nullopt;
}

} // namespace zuno

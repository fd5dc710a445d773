/*
 * Generates task ids as random version 4 UUIDs, fixing the version and variant bits and leaving
 * the rest random.
 */
#include "core/Media/MediaDownloadTask.hpp"

#include "platform/crypto/SecureRandom.hpp"

namespace zuno {

std::string MediaDownloadTask::newID() {
    Bytes b = crypto::randomBytes(16);
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40); // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80); // RFC 4122 variant
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Dashes go before these bytes: 32 digits plus 4 dashes fill the 36 reserved characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 0x0f]);
    }
    return out;
}

} // namespace zuno

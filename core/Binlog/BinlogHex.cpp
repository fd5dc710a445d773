#include "core/Binlog/BinlogHex.hpp"

#include <cstdint>

#include "core/Binlog/BinlogError.hpp"
#include "platform/foundation/HexDigit.hpp"

namespace zuno {

namespace {

bool isUnicodeSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length in bytes of a white-space character that starts at i, or 0.
std::size_t spaceAt(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    if (b0 < 0x80) return isUnicodeSpace(b0) ? 1 : 0;
    std::size_t n = (b0 >= 0xF0) ? 4 : (b0 >= 0xE0) ? 3 : (b0 >= 0xC0) ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    char32_t c = b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    return isUnicodeSpace(c) ? n : 0;
}

// Length in bytes of a white-space character that ends just before end, or 0.
std::size_t spaceBefore(std::string_view s, std::size_t end) {
    std::size_t start = end;
    for (int k = 0; k < 4 && start > 0; ++k) {
        --start;
        if ((static_cast<std::uint8_t>(s[start]) & 0xC0) != 0x80) {
            const auto n = spaceAt(s, start);
            return (n == end - start) ? n : 0;
        }
    }
    return 0;
}

} // namespace

std::string binlogHex(ByteView bytes) { return toHex(bytes); }

Bytes bytesFromBinlogHex(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        const auto n = spaceAt(text, begin);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        const auto n = spaceBefore(text, end);
        if (n == 0) break;
        end -= n;
    }
    const auto body = text.substr(begin, end - begin);
    // Any character that is not an ASCII hex digit fails, so counting bytes here gives the same
    // verdict as counting characters.
    if (body.size() % 2 != 0) throw BinlogError::invalidHex();
    Bytes out;
    out.reserve(body.size() / 2);
    for (std::size_t i = 0; i < body.size(); i += 2) {
        const int hi = hexDigitValue(body[i]);
        const int lo = hexDigitValue(body[i + 1]);
        if (hi < 0 || lo < 0) throw BinlogError::invalidHex();
        out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
    }
    return out;
}

} // namespace zuno

/*
 * Converts between bytes and hex text; the decoder holds at most one pending digit, so a single
 * pass is enough.
 */
#include "platform/foundation/Bytes.hpp"

#include <stdexcept>

#include "platform/foundation/HexDigit.hpp"

namespace zuno {

std::string toHex(ByteView b) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(b.size() * 2);
    for (auto v : b) {
        // High nibble first: 0xA7 gives 'a', then '7'.
        out.push_back(digits[v >> 4]);
        out.push_back(digits[v & 0x0f]);
    }
    return out;
}

Bytes fromHex(std::string_view hex) {
    Bytes out;
    // -1 means no digit is pending; otherwise this is the first half of a byte.
    int high = -1;
    for (char c : hex) {
        // A space may fall only between bytes: "4f 0a" parses, "4 f" throws.
        if (c == ' ') {
            if (high >= 0) throw std::invalid_argument("odd hex digit count");
            continue;
        }
        int n = hexDigitValue(c);
        if (n < 0) throw std::invalid_argument("not a hex digit");
        if (high < 0) {
            high = n;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | n));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd hex digit count");
    return out;
}

} // namespace zuno

#include "platform/foundation/Utf8.hpp"

#include <cstdint>
#include <cstring>

namespace zuno {

namespace {

// Length of the well-formed sequence starting at i, or 0 when ill-formed.
// Follows the maximal-subpart rule: an ill-formed prefix consumes only what was valid so far.
std::size_t wellFormedLength(ByteView b, std::size_t i, std::size_t& consumedOnError) {
    const auto c = b[i];
    consumedOnError = 1;
    if (c < 0x80) return 1;
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= b.size()) break;
        const auto d = b[i + k];
        const auto l = (k == 1) ? lo : std::uint8_t{0x80};
        const auto h = (k == 1) ? hi : std::uint8_t{0xBF};
        if (d < l || d > h) break;
    }
    if (k == need + 1) return need + 1;
    consumedOnError = k;
    return 0;
}

} // namespace

std::string decodeUtf8Lenient(ByteView b) {
    std::string out;
    out.reserve(b.size());
    std::size_t i = 0;
    while (i < b.size()) {
        std::size_t bad = 1;
        auto n = wellFormedLength(b, i, bad);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(b.data() + i), n);
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += bad;
        }
    }
    return out;
}

bool isValidUtf8(ByteView b) {
    const std::size_t size = b.size();
    std::size_t i = 0;
    while (i < size) {
        // Runs of ASCII eight bytes at a time: most of what is checked is markup.
        for (std::uint64_t word; i + 8 <= size; i += 8) {
            std::memcpy(&word, b.data() + i, 8);
            if (word & 0x8080808080808080ULL) break;
        }
        if (i == size) break;
        if (b[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 1;
        auto n = wellFormedLength(b, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

} // namespace zuno

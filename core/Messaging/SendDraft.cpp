#include "core/Messaging/SendDraft.hpp"

#include <algorithm>

#include "platform/crypto/SecureRandom.hpp"

namespace zuno {

namespace {

// Ids are made by the thousand when a read model reloads: draw them from a buffer of the
// system generator's bytes instead of one generator call each. Used bytes are wiped.
Bytes sixteenRandomBytes() {
    thread_local Bytes pool;
    thread_local std::size_t used = 0;
    if (used + 16 > pool.size()) {
        pool = crypto::randomBytes(4096);
        used = 0;
    }
    Bytes out(pool.begin() + static_cast<std::ptrdiff_t>(used), pool.begin() + static_cast<std::ptrdiff_t>(used + 16));
    std::fill_n(pool.begin() + static_cast<std::ptrdiff_t>(used), 16, std::uint8_t{0});
    used += 16;
    return out;
}

} // namespace

std::string SendDraft::newClientMsgID() {
    Bytes b = sixteenRandomBytes();
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[b[i] >> 4]);
        out.push_back(digits[b[i] & 0x0F]);
    }
    return out;
}

} // namespace zuno

#include "app/MiniProgram/MiniAddressRange.hpp"

#include <array>
#include <cstdint>
#include <string>

#include <boost/asio/ip/address.hpp>

namespace zuno {

namespace {

using Range = MiniAddressRange;

struct V4Block {
    std::uint32_t base;
    int bits;
    Range range;
};

// Every IPv4 block that is not global unicast; whatever lies outside them is public.
constexpr V4Block v4Blocks[] = {
    {0x00000000, 8, Range::unspecified},  // 0/8: "this network"; a connection to 0.0.0.0 reaches this machine
    {0x0A000000, 8, Range::privateRange},  // 10/8
    {0x64400000, 10, Range::shared},       // 100.64/10: carrier-grade NAT
    {0x7F000000, 8, Range::loopback},      // 127/8
    {0xA9FE0000, 16, Range::linkLocal},    // 169.254/16
    {0xAC100000, 12, Range::privateRange}, // 172.16/12
    {0xC0000000, 24, Range::reserved},     // 192.0.0/24: protocol assignments
    {0xC0000200, 24, Range::reserved},     // 192.0.2/24: documentation
    {0xC0586300, 24, Range::reserved},     // 192.88.99/24: 6to4 relays
    {0xC0A80000, 16, Range::privateRange}, // 192.168/16
    {0xC6120000, 15, Range::reserved},     // 198.18/15: benchmarking
    {0xC6336400, 24, Range::reserved},     // 198.51.100/24: documentation
    {0xCB007100, 24, Range::reserved},     // 203.0.113/24: documentation
    {0xE0000000, 4, Range::multicast},     // 224/4
    {0xF0000000, 4, Range::reserved},      // 240/4, the broadcast address among them
};

Range rangeOfV4(std::uint32_t a) {
    for (const auto& block : v4Blocks)
        if ((a >> (32 - block.bits)) == (block.base >> (32 - block.bits))) return block.range;
    return Range::publicRange;
}

using V6 = std::array<unsigned char, 16>;

std::uint32_t v4At(const V6& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Whether the first `bits` bits of the address are those of `prefix` (which holds at least that many).
bool within(const V6& b, std::initializer_list<unsigned char> prefix, int bits) {
    if (static_cast<int>(prefix.size()) * 8 < bits) return false;
    std::size_t i = 0;
    for (unsigned char p : prefix) {
        const int left = bits - static_cast<int>(i) * 8;
        if (left <= 0) break;
        const unsigned char mask = left >= 8 ? 0xFF : static_cast<unsigned char>(0xFF << (8 - left));
        if ((b[i] & mask) != (p & mask)) return false;
        ++i;
    }
    return true;
}

Range rangeOfV6(const V6& b) {
    bool zero96 = true;
    for (std::size_t i = 0; i < 12; ++i) zero96 = zero96 && b[i] == 0;
    if (zero96) {
        const auto tail = v4At(b, 12);
        if (tail == 0) return Range::unspecified;
        if (tail == 1) return Range::loopback;
        return rangeOfV4(tail);  // ::a.b.c.d, IPv4-compatible
    }
    // ::ffff:a.b.c.d (mapped) and ::ffff:0:a.b.c.d (translated).
    if (within(b, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96) || within(b, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}, 96))
        return rangeOfV4(v4At(b, 12));
    if (within(b, {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0}, 96)) return rangeOfV4(v4At(b, 12));  // NAT64
    if (within(b, {0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01}, 48)) return Range::reserved;  // a network's own NAT64 prefix
    if (within(b, {0x20, 0x02}, 16)) return rangeOfV4(v4At(b, 2));                     // 6to4
    if (within(b, {0x20, 0x01, 0x00, 0x00}, 32)) {
        // Teredo: the relay's address, then the far end's, stored inverted.
        const Range server = rangeOfV4(v4At(b, 4));
        return server != Range::publicRange ? server : rangeOfV4(~v4At(b, 12));
    }
    if (within(b, {0x20, 0x01, 0x00}, 23)) return Range::reserved;        // 2001::/23: protocol assignments
    if (within(b, {0x20, 0x01, 0x0D, 0xB8}, 32)) return Range::reserved;  // documentation
    if (within(b, {0x3F, 0xFF, 0x00}, 20)) return Range::reserved;              // documentation
    if (within(b, {0xFC}, 7)) return Range::privateRange;                 // fc00::/7
    if (within(b, {0xFE, 0x80}, 10)) return Range::linkLocal;             // fe80::/10
    if (within(b, {0xFF}, 8)) return Range::multicast;                    // ff00::/8
    // Outside 2000::/3 nothing is global unicast: site-local fec0::/10, discard-only 100::/64, ...
    if (!within(b, {0x20}, 3)) return Range::reserved;
    return Range::publicRange;
}

} // namespace

std::string_view rawValue(MiniAddressRange range) {
    switch (range) {
    case Range::publicRange: return "public";
    case Range::loopback: return "loopback";
    case Range::privateRange: return "private";
    case Range::linkLocal: return "link-local";
    case Range::unspecified: return "unspecified";
    case Range::shared: return "shared";
    case Range::multicast: return "multicast";
    case Range::reserved: return "reserved";
    }
    return "unknown";
}

std::optional<MiniAddressRange> miniAddressRange(std::string_view text) {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(std::string(text), ec);
    if (ec) return std::nullopt;
    if (address.is_v4()) return rangeOfV4(address.to_v4().to_uint());
    const auto v6 = address.to_v6();
    // A scoped address ("fe80::1%eth0") names a link whatever its digits.
    if (v6.scope_id() != 0) return Range::linkLocal;
    return rangeOfV6(v6.to_bytes());
}

} // namespace zuno

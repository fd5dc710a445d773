#include "app/MiniProgram/MiniAddressRange.hpp"

#include <string>

#include <boost/asio/ip/address.hpp>

namespace zuno {

namespace {

MiniAddressRange rangeOf(const boost::asio::ip::address_v4& address) {
    const auto b = address.to_bytes();
    if (b[0] == 127) return MiniAddressRange::loopback;
    if (b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168)) return MiniAddressRange::privateRange;
    if (b[0] == 169 && b[1] == 254) return MiniAddressRange::linkLocal;
    // 0.0.0.0/8 names this host's own network; a connection to 0.0.0.0 reaches this machine.
    if (b[0] == 0) return MiniAddressRange::unspecified;
    return MiniAddressRange::publicRange;
}

MiniAddressRange rangeOf(const boost::asio::ip::address_v6& address) {
    if (address.is_v4_mapped()) return rangeOf(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address));
    if (address.is_loopback()) return MiniAddressRange::loopback;
    if (address.is_unspecified()) return MiniAddressRange::unspecified;
    const auto b = address.to_bytes();
    if ((b[0] & 0xFE) == 0xFC) return MiniAddressRange::privateRange;                 // fc00::/7
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return MiniAddressRange::linkLocal;    // fe80::/10
    return MiniAddressRange::publicRange;
}

} // namespace

std::string_view rawValue(MiniAddressRange range) {
    switch (range) {
    case MiniAddressRange::publicRange: return "public";
    case MiniAddressRange::loopback: return "loopback";
    case MiniAddressRange::privateRange: return "private";
    case MiniAddressRange::linkLocal: return "link-local";
    case MiniAddressRange::unspecified: return "unspecified";
    }
    return "unknown";
}

std::optional<MiniAddressRange> miniAddressRange(std::string_view text) {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(std::string(text), ec);
    if (ec) return std::nullopt;
    return address.is_v4() ? rangeOf(address.to_v4()) : rangeOf(address.to_v6());
}

} // namespace zuno

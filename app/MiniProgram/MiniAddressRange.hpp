#pragma once
#include <optional>
#include <string_view>

namespace zuno {

// Where an IP address leads, as far as a mini program's fetch cares: only global unicast
// addresses may be reached, never this machine, its local networks, the link (cloud metadata
// services), a carrier's shared space, multicast, or any range set aside for special use.
enum class MiniAddressRange { publicRange, loopback, privateRange, linkLocal, unspecified, shared, multicast, reserved };

// "public", "loopback", "private", "link-local", "unspecified", "shared", "multicast", "reserved".
std::string_view rawValue(MiniAddressRange range);

// The range of an IPv4 or IPv6 address literal (without brackets); none for anything else. An
// IPv6 address that carries an IPv4 one (mapped, compatible, translated, NAT64, 6to4, Teredo) is
// judged by that IPv4 address: such an address may be carried to it.
std::optional<MiniAddressRange> miniAddressRange(std::string_view address);

} // namespace zuno

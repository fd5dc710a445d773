#pragma once
#include <optional>
#include <string_view>

namespace zuno {

// Where an IP address leads, as far as a mini program's fetch cares: only public addresses may
// be reached, never this machine, its local networks or the link (cloud metadata services).
enum class MiniAddressRange { publicRange, loopback, privateRange, linkLocal, unspecified };

// "public", "loopback", "private", "link-local", "unspecified".
std::string_view rawValue(MiniAddressRange range);

// The range of an IPv4 or IPv6 address literal (without brackets); none for anything else. An
// IPv4 address written as an IPv6 one ("::ffff:127.0.0.1") is judged as the IPv4 address.
std::optional<MiniAddressRange> miniAddressRange(std::string_view address);

} // namespace zuno

#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace zuno {

// Labels of the older stack's links; none of them opens a connection of its own.
enum class TransportKind { kcp, tcp, wss };

inline constexpr std::array<TransportKind, 3> allTransportKinds{TransportKind::kcp, TransportKind::tcp,
                                                                 TransportKind::wss};

std::string_view rawValue(TransportKind kind) noexcept;
// Exact, case-sensitive match of the raw value; anything else is none.
std::optional<TransportKind> transportKindFromRawValue(std::string_view raw) noexcept;

} // namespace zuno

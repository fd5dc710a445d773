/*
 * Maps kinds to labels and back. The reverse lookup calls rawValue on the listed kinds, so the
 * labels are spelled in one place only.
 */
#include "core/Transport/TransportKind.hpp"

namespace zuno {

std::string_view rawValue(TransportKind kind) noexcept {
    switch (kind) {
    case TransportKind::kcp: return "kcp";
    case TransportKind::tcp: return "tcp";
    case TransportKind::wss: return "wss";
    }
    return "";
}

std::optional<TransportKind> transportKindFromRawValue(std::string_view raw) noexcept {
    for (TransportKind kind : allTransportKinds) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

} // namespace zuno

#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/foundation/Date.hpp"

namespace zuno {

// The colour tone of a connection state; the screens map it to a colour.
enum class ChatConnectionTone { neutral, warning, danger, success };

// The chat service as the user sees it, with everything the banners say about it.
struct ChatConnectionState {
    struct Online {
        bool operator==(const Online&) const = default;
    };
    struct Connecting {
        bool operator==(const Connecting&) const = default;
    };
    struct Syncing {
        bool operator==(const Syncing&) const = default;
    };
    struct Offline {
        bool operator==(const Offline&) const = default;
    };
    struct ServerUnavailable {
        bool operator==(const ServerUnavailable&) const = default;
    };
    // Carries the reason, which may be empty.
    struct SyncFailed {
        std::string text;
        bool operator==(const SyncFailed&) const = default;
    };
    using Case = std::variant<Online, Connecting, Syncing, Offline, ServerUnavailable, SyncFailed>;

    Case value = Online{};

    static ChatConnectionState online() { return {Online{}}; }
    static ChatConnectionState connecting() { return {Connecting{}}; }
    static ChatConnectionState syncing() { return {Syncing{}}; }
    static ChatConnectionState offline() { return {Offline{}}; }
    static ChatConnectionState serverUnavailable() { return {ServerUnavailable{}}; }
    static ChatConnectionState syncFailed(std::string text) { return {SyncFailed{std::move(text)}}; }

    template <class C>
    bool is() const { return std::holds_alternative<C>(value); }

    std::string title() const;
    // For syncFailed the carried text, or a fixed line when it has no characters.
    std::string detail() const;
    std::string symbolName() const;
    ChatConnectionTone tone() const;
    bool isVisibleBanner() const { return !is<Online>(); }
    bool isRetryable() const;
    bool allowsImmediateSend() const;

    bool operator==(const ChatConnectionState&) const = default;
};

// Sync status for the screens: when the connection last became online, how many outgoing
// messages wait, and the last failure text (absent and empty differ).
struct ChatSyncSummary {
    std::optional<Date> lastSyncedAt{};
    std::int64_t pendingOutgoingCount = 0;
    std::optional<std::string> lastError{};

    bool operator==(const ChatSyncSummary&) const = default;
};

} // namespace zuno

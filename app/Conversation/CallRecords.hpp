/*
 * Defines the plain values that describe a call, its medium, its phase and the platform support it
 * needs. The enums have text forms, and their hashes are taken from that text, so they can serve
 * as keys in unordered containers. Sessions and plans are compared member by member.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.hpp"

namespace zuno {

// The medium of a call.
enum class CallMediaKind { voice, video };

// Where a call stands.
enum class CallSessionPhase { idle, dialing, ringing, connecting, active, reconnecting, ended, failed, missed, declined, busy };

std::string_view callMediaKindRawValue(CallMediaKind kind) noexcept;
std::optional<CallMediaKind> callMediaKindFromRawValue(std::string_view raw) noexcept;
std::string_view callSessionPhaseRawValue(CallSessionPhase phase) noexcept;
std::optional<CallSessionPhase> callSessionPhaseFromRawValue(std::string_view raw) noexcept;

// One call, identified by `id` (a UUID in text form).
struct CallSession {
    std::string id{};
    std::int64_t conversationID = 0;
    CallMediaKind mediaKind = CallMediaKind::voice;
    CallSessionPhase phase = CallSessionPhase::idle;
    std::optional<Date> startedAt{};
    std::optional<Date> endedAt{};
    bool isMuted = false;
    bool isSpeakerEnabled = false;
    bool isCameraEnabled = false;
    bool isScreenSharing = false;

    // Equality covers every field, not just the id: two snapshots of one call differ as soon as
    // its phase or its muted flag does.
    bool operator==(const CallSession&) const = default;
};

// How far calls are tied into the platform.
enum class CallSystemIntegration { prototypeOnly, callKitPrepared, callKitAndVoIPPush };

// What a call set-up needs from the platform.
struct CallSystemPlan {
    // The defaults ask for nothing, so a default plan is not equal to the prototype plan, which
    // has the same integration but requires an audio session and a media engine.
    CallSystemIntegration integration = CallSystemIntegration::prototypeOnly;
    bool requiresCallKit = false;
    bool requiresVoIPPush = false;
    bool requiresAudioSession = false;
    bool requiresMediaEngine = false;

    bool operator==(const CallSystemPlan&) const = default;

    static const CallSystemPlan& prototype();
    static const CallSystemPlan& productionIncomingCalls();
};

} // namespace zuno

// Placed after the raw value declarations it calls, and outside the namespace because it
// specializes a standard template. Equal values give equal text and therefore equal hashes, as
// unordered containers require.
template <>
struct std::hash<zuno::CallMediaKind> {
    std::size_t operator()(zuno::CallMediaKind k) const noexcept {
        return std::hash<std::string_view>{}(zuno::callMediaKindRawValue(k));
    }
};
template <>
struct std::hash<zuno::CallSessionPhase> {
    std::size_t operator()(zuno::CallSessionPhase p) const noexcept {
        return std::hash<std::string_view>{}(zuno::callSessionPhaseRawValue(p));
    }
};

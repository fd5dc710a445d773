/*
 * Translates call media and call phases to and from their text forms, with one constant table per
 * enum serving both directions, and supplies two ready-made platform plans.
 */
#include "app/Conversation/CallRecords.hpp"

#include "app/Conversation/RawValueTable.hpp"

namespace zuno {

namespace {

constexpr RawValueTable<CallMediaKind, 2> mediaKinds{{{CallMediaKind::voice, "voice"}, {CallMediaKind::video, "video"}}};

// Each phase has one row, and the count in the type covers all eleven. A new phase needs a row
// here and a larger count, or it has no text of its own.
constexpr RawValueTable<CallSessionPhase, 11> phases{{
    {CallSessionPhase::idle, "idle"},
    {CallSessionPhase::dialing, "dialing"},
    {CallSessionPhase::ringing, "ringing"},
    {CallSessionPhase::connecting, "connecting"},
    {CallSessionPhase::active, "active"},
    {CallSessionPhase::reconnecting, "reconnecting"},
    {CallSessionPhase::ended, "ended"},
    {CallSessionPhase::failed, "failed"},
    {CallSessionPhase::missed, "missed"},
    {CallSessionPhase::declined, "declined"},
    {CallSessionPhase::busy, "busy"},
}};

} // namespace

std::string_view callMediaKindRawValue(CallMediaKind kind) noexcept { return rawValueIn(mediaKinds, kind); }
std::optional<CallMediaKind> callMediaKindFromRawValue(std::string_view raw) noexcept { return caseIn(mediaKinds, raw); }
std::string_view callSessionPhaseRawValue(CallSessionPhase phase) noexcept { return rawValueIn(phases, phase); }
std::optional<CallSessionPhase> callSessionPhaseFromRawValue(std::string_view raw) noexcept { return caseIn(phases, raw); }

// The four flags follow the field order: CallKit, VoIP push, audio session, media engine. A
// prototype thus asks for the last two only. The plan is built on the first call and shared
// afterwards.
const CallSystemPlan& CallSystemPlan::prototype() {
    static const CallSystemPlan plan{CallSystemIntegration::prototypeOnly, false, false, true, true};
    return plan;
}

const CallSystemPlan& CallSystemPlan::productionIncomingCalls() {
    static const CallSystemPlan plan{CallSystemIntegration::callKitAndVoIPPush, true, true, true, true};
    return plan;
}

} // namespace zuno

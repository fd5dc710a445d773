/*
 * Writes a draft, alone or with its outcome, as the payload of an event. The committed and failed
 * forms begin with exactly the bytes encodeOptimistic makes, so a change there moves the later
 * fields of both. The order of the append calls is the format. Errors are first flattened to a
 * number and a text by errorTag.
 */
#include "core/Messaging/ReconcilerPayloadCodec.hpp"

#include <charconv>
#include <limits>
#include <type_traits>
#include <variant>

#include "core/Binlog/BinlogCodec.hpp"

namespace zuno {

namespace {

// Values outside 32 bits are clamped rather than wrapped; the system never produces them.
std::int32_t clamp32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Seconds in the shortest form that reads back to the same number, with a fractional digit.
std::string secondsText(double seconds) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, seconds);
    std::string s(buf, ec == std::errc() ? end : buf);
    // A whole number such as 30 is printed as "30" and becomes "30.0"; "2.5" and "1e+20" stay as
    // they are. The search for n or i keeps "inf" and "nan" from getting a fraction.
    if (s.find_first_of(".eE") == std::string::npos && s.find_first_of("ni") == std::string::npos) s += ".0";
    return s;
}

std::string authDescription(const AuthError& e) {
    return std::visit(
        [](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, AuthError::AccountConflict>) {
                return "accountConflict(mergeToken: \"" + c.mergeToken + "\", nickname: \"" + c.nickname +
                       "\", provider: \"" + c.provider + "\")";
            } else if constexpr (std::is_same_v<C, AuthError::TokenInvalid>) {
                return "tokenInvalid";
            } else if constexpr (std::is_same_v<C, AuthError::RequiresLogin>) {
                return "requiresLogin";
            } else {
                // Every remaining alternative lands here, so a case added to AuthError would take
                // this name without a compile error.
                return "sessionReplaced";
            }
        },
        e.value);
}

} // namespace

// The draft's media payload and kind are not written; a media draft is represented here by its
// ids, text and burn time.
Bytes ReconcilerPayloadCodec::encodeOptimistic(const SendDraft& draft) {
    Bytes out;
    out.reserve(draft.clientMsgID.size() + draft.text.size() + 24);
    BinlogCodec::appendString(out, draft.clientMsgID);
    BinlogCodec::appendInt64(out, draft.conversationID);
    BinlogCodec::appendString(out, draft.text);
    BinlogCodec::appendInt64(out, draft.parentMessageID.value_or(0));
    BinlogCodec::appendInt32(out, clamp32(draft.burnAfterReadSecs.value_or(0)));
    return out;
}

Bytes ReconcilerPayloadCodec::encodeCommitted(const SendDraft& draft, std::int64_t messageID, std::int64_t seq,
                                              Date sentAt) {
    Bytes out = encodeOptimistic(draft);
    BinlogCodec::appendInt64(out, messageID);
    BinlogCodec::appendInt64(out, seq);
    const double ms = sentAt.timeIntervalSince1970() * 1000.0;
    std::int64_t millis = 0;
    // The limits of 9.2e18 lie just inside the 64-bit range, so the cast below them is defined.
    // NaN fails ms == ms and leaves 0; 1.5 seconds gives 1500.
    if (ms >= 9.2e18) millis = std::numeric_limits<std::int64_t>::max();
    else if (ms <= -9.2e18) millis = std::numeric_limits<std::int64_t>::min();
    else if (ms == ms) millis = static_cast<std::int64_t>(ms);
    BinlogCodec::appendInt64(out, millis);
    return out;
}

Bytes ReconcilerPayloadCodec::encodeFailed(const SendDraft& draft, const ZunoError& error) {
    Bytes out = encodeOptimistic(draft);
    auto [code, text] = errorTag(error);
    BinlogCodec::appendInt32(out, code);
    BinlogCodec::appendString(out, text);
    return out;
}

// A variant holds one case at a time, so the order of the tests does not matter. A server error
// keeps its own code and kind without a prefix; the other cases get a fixed code and a prefixed
// text, so a timeout of 30 gives 504 and "timeout:30.0".
std::pair<std::int32_t, std::string> ReconcilerPayloadCodec::errorTag(const ZunoError& error) {
    if (auto e = error.as<ZunoError::Network>()) return {0, "network:" + e->reason};
    if (auto e = error.as<ZunoError::Auth>()) return {401, "auth:" + authDescription(e->error)};
    if (auto e = error.as<ZunoError::Server>()) return {clamp32(e->code), e->kind};
    if (auto e = error.as<ZunoError::Payload>()) return {422, "payload:" + e->reason};
    const auto* t = error.as<ZunoError::Timeout>();
    return {504, "timeout:" + secondsText(t ? t->after : 0)};
}

} // namespace zuno

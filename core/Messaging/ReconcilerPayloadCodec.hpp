#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "core/Messaging/SendDraft.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

// Payloads of the events the reconciler makes itself: plain concatenations of binlog scalars,
// told apart by the event's kind.
struct ReconcilerPayloadCodec {
    ReconcilerPayloadCodec() = delete;

    // client message id, conversation id, text, parent id (0 when none), burn seconds (0 when none).
    static Bytes encodeOptimistic(const SendDraft& draft);
    // The optimistic fields, then message id, seq and the send time in milliseconds.
    static Bytes encodeCommitted(const SendDraft& draft, std::int64_t messageID, std::int64_t seq, Date sentAt);
    // The optimistic fields, then the error's code and text.
    static Bytes encodeFailed(const SendDraft& draft, const ZunoError& error);

    // (code, text) of a send error.
    static std::pair<std::int32_t, std::string> errorTag(const ZunoError& error);
};

} // namespace zuno

#include "core/Messaging/MessageReconciler.hpp"

#include "core/Messaging/ReconcilerPayloadCodec.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

Task<void> MessageReconciler::register_(SendDraft draft) {
    auto self = shared_from_this();
    co_await onStrand([self, draft = std::move(draft)]() -> Task<void> {
        self->inflight_.insert_or_assign(draft.clientMsgID, draft);
        self->broadcaster_->yield(BinlogEvent{BinlogEvent::topicFor(draft.conversationID),
                                              BinlogFrameType::messageSending,
                                              ReconcilerPayloadCodec::encodeOptimistic(draft), 0, Date::now(),
                                              std::nullopt, draft.clientMsgID, draft.conversationID});
        co_return;
    });
}

Task<void> MessageReconciler::commit(std::string clientMsgID, std::int64_t messageID, std::int64_t seq, Date sentAt) {
    auto self = shared_from_this();
    co_await onStrand([self, clientMsgID = std::move(clientMsgID), messageID, seq, sentAt]() -> Task<void> {
        auto node = self->inflight_.extract(clientMsgID);
        self->committed_.insert(messageID);
        if (node.empty()) co_return;
        const SendDraft& draft = node.mapped();
        self->broadcaster_->yield(BinlogEvent{BinlogEvent::topicFor(draft.conversationID),
                                              BinlogFrameType::messageSent,
                                              ReconcilerPayloadCodec::encodeCommitted(draft, messageID, seq, sentAt),
                                              seq, sentAt, messageID, draft.clientMsgID, draft.conversationID});
    });
}

Task<void> MessageReconciler::fail(std::string clientMsgID, ZunoError error) {
    auto self = shared_from_this();
    co_await onStrand([self, clientMsgID = std::move(clientMsgID), error = std::move(error)]() -> Task<void> {
        auto node = self->inflight_.extract(clientMsgID);
        if (node.empty()) co_return;
        const SendDraft& draft = node.mapped();
        self->broadcaster_->yield(BinlogEvent{BinlogEvent::topicFor(draft.conversationID),
                                              BinlogFrameType::messageFailed,
                                              ReconcilerPayloadCodec::encodeFailed(draft, error), 0, Date::now(),
                                              std::nullopt, draft.clientMsgID, draft.conversationID});
    });
}

Task<void> MessageReconciler::apply(ServerPushFrame frame) {
    auto self = shared_from_this();
    co_await onStrand([self, frame = std::move(frame)]() -> Task<void> {
        const bool sent = frame.frameType == BinlogFrameType::messageSent && frame.messageID.has_value();
        if (sent && self->committed_.contains(*frame.messageID)) {
            logLine("[UITEST] reconciler.apply DUPE skipped mid=" + std::to_string(*frame.messageID));
            co_return;
        }
        if (sent) self->committed_.insert(*frame.messageID);
        logLine("[UITEST] reconciler.apply yield frameType=" + std::string(binlogFrameTypeRawValue(frame.frameType)) +
                " mid=" + std::to_string(frame.messageID.value_or(0)) + " topic=" + escapeForLog(frame.topic));
        self->broadcaster_->yield(frame.asBinlogEvent());
    });
}

Task<bool> MessageReconciler::committedContains(std::int64_t messageID) {
    auto self = shared_from_this();
    co_return co_await onStrand([self, messageID]() -> Task<bool> { co_return self->committed_.contains(messageID); });
}

} // namespace zuno

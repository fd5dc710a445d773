/*
 * Follows outgoing messages from draft to outcome and merges them with server pushes into one
 * event stream. A registered draft waits under its client ID until a commit or failure takes it
 * out, and the server IDs of sent messages are remembered so that a later push of the same message
 * is dropped. Both collections are touched only on the strand, and no operation suspends midway,
 * so each sees and leaves them consistent.
 */
#include "core/Messaging/MessageReconciler.hpp"

#include "core/Messaging/ReconcilerPayloadCodec.hpp"
#include "platform/async/ActorCall.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

// Each operation is a coroutine of its own, run on the strand (at once when the caller is where the
// strand runs); its arguments live in its frame.

Task<void> MessageReconciler::register_(SendDraft draft) {
    // The shared pointer keeps the reconciler alive until the queued operation has run; it
    // requires that the object is itself owned by a shared_ptr.
    co_await callOnActor(strand_, doRegister(shared_from_this(), std::move(draft)));
}

Task<void> MessageReconciler::commit(std::string clientMsgID, std::int64_t messageID, std::int64_t seq, Date sentAt) {
    co_await callOnActor(strand_, doCommit(shared_from_this(), std::move(clientMsgID), messageID, seq, sentAt));
}

Task<void> MessageReconciler::fail(std::string clientMsgID, ZunoError error) {
    co_await callOnActor(strand_, doFail(shared_from_this(), std::move(clientMsgID), std::move(error)));
}

Task<void> MessageReconciler::apply(ServerPushFrame frame) {
    co_await callOnActor(strand_, doApply(shared_from_this(), std::move(frame)));
}

Task<bool> MessageReconciler::committedContains(std::int64_t messageID) {
    co_return co_await callOnActor(strand_, doCommittedContains(shared_from_this(), messageID));
}

Task<void> MessageReconciler::doRegister(std::shared_ptr<MessageReconciler> self, SendDraft draft) {
    // Registering the same client ID again replaces the earlier draft, so a later commit or
    // failure reports the newest content.
    self->inflight_.insert_or_assign(draft.clientMsgID, draft);
    // The server has not answered yet, so the event carries sequence 0, the local time and no
    // message ID; the client ID is what ties it to the later outcome.
    self->broadcaster_->yield(BinlogEvent{BinlogEvent::topicFor(draft.conversationID), BinlogFrameType::messageSending,
                                          ReconcilerPayloadCodec::encodeOptimistic(draft), 0, Date::now(),
                                          std::nullopt, draft.clientMsgID, draft.conversationID});
    co_return;
}

Task<void> MessageReconciler::doCommit(std::shared_ptr<MessageReconciler> self, std::string clientMsgID,
                                       std::int64_t messageID, std::int64_t seq, Date sentAt) {
    // Extracting removes the draft yet keeps it alive in the node, so the reference below stays
    // valid while the event is built. A second commit finds nothing and sends no event.
    auto node = self->inflight_.extract(clientMsgID);
    // Recorded even without a waiting draft: after a commit of message 42, a push of 42 is skipped
    // in either case.
    self->committed_.insert(messageID);
    if (node.empty()) co_return;
    const SendDraft& draft = node.mapped();
    self->broadcaster_->yield(BinlogEvent{BinlogEvent::topicFor(draft.conversationID), BinlogFrameType::messageSent,
                                          ReconcilerPayloadCodec::encodeCommitted(draft, messageID, seq, sentAt), seq,
                                          sentAt, messageID, draft.clientMsgID, draft.conversationID});
}

Task<void> MessageReconciler::doFail(std::shared_ptr<MessageReconciler> self, std::string clientMsgID, ZunoError error) {
    auto node = self->inflight_.extract(clientMsgID);
    // The draft was already settled or was not registered, so there is nothing to report as
    // failed.
    if (node.empty()) co_return;
    const SendDraft& draft = node.mapped();
    self->broadcaster_->yield(BinlogEvent{BinlogEvent::topicFor(draft.conversationID), BinlogFrameType::messageFailed,
                                          ReconcilerPayloadCodec::encodeFailed(draft, error), 0, Date::now(),
                                          std::nullopt, draft.clientMsgID, draft.conversationID});
}

Task<void> MessageReconciler::doApply(std::shared_ptr<MessageReconciler> self, ServerPushFrame frame) {
    // Only sent messages with an ID are checked for duplicates; other frames pass through each
    // time they arrive.
    const bool sent = frame.frameType == BinlogFrameType::messageSent && frame.messageID.has_value();
    if (sent && self->committed_.contains(*frame.messageID)) {
        if constexpr (uiTestLogging) logLine("[UITEST] reconciler.apply DUPE skipped mid=" + std::to_string(*frame.messageID));
        co_return;
    }
    // Remembered before the event goes out, so a repeated push of this message is dropped as well.
    if (sent) self->committed_.insert(*frame.messageID);
    if constexpr (uiTestLogging)
        logLine("[UITEST] reconciler.apply yield frameType=" + std::string(binlogFrameTypeRawValue(frame.frameType)) +
                " mid=" + std::to_string(frame.messageID.value_or(0)) + " topic=" + escapeForLog(frame.topic));
    self->broadcaster_->yield(frame.asBinlogEvent());
}

Task<bool> MessageReconciler::doCommittedContains(std::shared_ptr<MessageReconciler> self, std::int64_t messageID) {
    co_return self->committed_.contains(messageID);
}

} // namespace zuno

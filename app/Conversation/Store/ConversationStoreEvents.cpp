/*
 * Applies single binlog events directly to the messages in memory, and does so only when an
 * environment switch allows it. An outgoing text is followed by its client message id: the sending
 * event adds a row under a local id and records the pair in clientMsgIDToLocalID_, and the sent or
 * failed event looks the pair up, removes it and settles the row. Recalls and edits find their row
 * by the server's message id and keep fts_ in step. Read events work on a range of seq instead of
 * one message.
 */
#include <algorithm>
#include <cstdlib>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/MessagePayloadConversion.hpp"
#include "core/Messaging/BinlogEvent.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Utf8.hpp"

namespace zuno {

// An environment function in the options replaces the process environment altogether, even when it
// returns nothing. Only the exact value "1" lets an event through; an unset variable or "true" is
// logged and ignored.
void ConversationStore::apply(const BinlogEvent& event) {
    std::optional<std::string> allow;
    if (options_.environment) {
        allow = options_.environment("ZUNORA_ALLOW_LEGACY_UI_EVENT_APPLY");
    } else if (const char* v = std::getenv("ZUNORA_ALLOW_LEGACY_UI_EVENT_APPLY")) {
        allow = v;
    }
    if (allow != "1") {
        logLine("[ConversationStore] legacy apply(event:) ignored outside explicit legacy test mode frameType=" +
                std::string(binlogFrameTypeRawValue(event.frameType)));
        return;
    }
    // A store that is already online stays online while the event is applied; any other state
    // passes through syncing.
    if (!connectionState_->is<ChatConnectionState::Online>()) setConnectionState(ChatConnectionState::syncing());
    switch (event.frameType) {
    case BinlogFrameType::messageSending: applyMessageSending(event); break;
    case BinlogFrameType::messageFailed: applyMessageFailed(event); break;
    case BinlogFrameType::messageSent: applyMessageSent(event); break;
    case BinlogFrameType::messageRecalled: applyMessageRecalled(event); break;
    case BinlogFrameType::messageEdited: applyMessageEdited(event); break;
    case BinlogFrameType::messageRead: applyMessageRead(event); break;
    default: break;
    }
    // The state is read again because a handler can affect it: applyMessageFailed reports a
    // connection failure, and only a state that is still syncing may turn to online.
    if (connectionState_->is<ChatConnectionState::Syncing>()) setConnectionState(ChatConnectionState::online());
}

void ConversationStore::applyMessageSending(const BinlogEvent& event) {
    if (!event.conversationID || !event.clientMsgID) return;
    auto draft = decodeOptimisticPayload(event.payload);
    if (!draft) return;
    // A repeated sending event adds no second row while the first one is still waiting for its
    // result.
    if (clientMsgIDToLocalID_.contains(*event.clientMsgID)) return;
    const std::int64_t localID = nextLocalID();
    clientMsgIDToLocalID_[*event.clientMsgID] = localID;
    std::optional<std::string> preview = draft->parentMessageID ? previewFor(*draft->parentMessageID, *event.conversationID) : std::nullopt;
    ChatMessage row{.id = localID,
                    .conversationID = *event.conversationID,
                    .kind = MessageKind::text,
                    .owner = MessageOwner::mine,
                    .status = MessageStatus::sending,
                    .text = draft->text,
                    .seq = 0,
                    .clientRequestID = *event.clientMsgID,
                    .replyToMessageID = draft->parentMessageID,
                    .replyPreview = std::move(preview)};
    applyReplay({std::move(row)});
    // Uses the draft's text, as the row has been moved into the replay by now.
    updateConversationPreview(*event.conversationID, "你: " + draft->text, event.serverTime);
}

void ConversationStore::applyMessageFailed(const BinlogEvent& event) {
    if (!event.clientMsgID) return;
    auto entry = clientMsgIDToLocalID_.find(*event.clientMsgID);
    if (entry == clientMsgIDToLocalID_.end()) return;
    // Copied out before the erase, which invalidates the iterator. The pair is dropped even if the
    // row is no longer held.
    const std::int64_t localID = entry->second;
    clientMsgIDToLocalID_.erase(entry);
    auto index = indexOfMessage(localID);
    if (!index) return;
    messages_.modify([&](auto& v) { v[*index].status = MessageStatus::failed; });
    noteConnectionFailure("消息发送失败，请检查网络后重试");
    refreshPendingOutgoingCount();
}

void ConversationStore::applyMessageSentLog(const BinlogEvent& event) const {
    // Built in only with uiTestLogging. Of the payload it logs the size, not the content.
    if constexpr (uiTestLogging) logLine("[UITEST] store.applyMessageSent mid=" + std::to_string(event.messageID.value_or(0)) +
            " cid=" + (event.clientMsgID ? escapeForLog(*event.clientMsgID) : std::string("nil")) +
            " conv=" + std::to_string(event.conversationID.value_or(0)) +
            " payload_bytes=" + std::to_string(event.payload.size()));
}

void ConversationStore::applyMessageSent(const BinlogEvent& event) {
    applyMessageSentLog(event);
    if (!event.conversationID) return;

    std::optional<std::size_t> optimistic;
    if (event.clientMsgID) {
        auto entry = clientMsgIDToLocalID_.find(*event.clientMsgID);
        if (entry != clientMsgIDToLocalID_.end()) {
            // If the row is no longer held this stays empty, and the event is then treated below
            // like a message that was not sent from here.
            optimistic = indexOfMessage(entry->second);
            clientMsgIDToLocalID_.erase(entry);
        }
    }
    if (optimistic) {
        if (event.messageID) {
            // Merges into a row that already carries the server id instead of duplicating it.
            adoptServerID(*optimistic, *event.messageID, event.seq != 0 ? std::optional<std::int64_t>(event.seq) : std::nullopt);
        } else {
            // Without a server id the row keeps its local id and just becomes sent. A seq of 0
            // means the event brought none, so it must not overwrite the row's own.
            messages_.modify([&](auto& v) {
                if (event.seq != 0) v[*optimistic].seq = event.seq;
                v[*optimistic].status = MessageStatus::sent;
            });
        }
        refreshPendingOutgoingCount();
        return;
    }

    // A message already seen is dropped here, so an event delivered twice adds one row.
    if (!event.messageID || seenMessageIDs_.contains(*event.messageID)) return;
    ChatMessage row{.id = *event.messageID,
                    .conversationID = *event.conversationID,
                    .kind = MessageKind::text,
                    .owner = MessageOwner::other,
                    .status = MessageStatus::delivered,
                    .text = "",
                    .seq = event.seq};
    applyMessagePayload(row, event.payload, 1);
    // Taken after the payload has filled the row, whose text starts empty, and before the row is
    // moved away.
    const auto preview = row.previewText();
    applyReplay({std::move(row)});
    updateConversationPreview(*event.conversationID, preview, event.serverTime);
}

void ConversationStore::applyMessageRecalled(const BinlogEvent& event) {
    // 0 stands for a missing id so that the test log can be written before the check below
    // returns.
    const std::int64_t probe = event.messageID.value_or(0);
    auto index = indexOfMessage(probe);
    if constexpr (uiTestLogging) logLine("[UITEST] store.applyMessageRecalled mid=" + std::to_string(probe) + " localMatch=" + (index ? "true" : "false"));
    if (!event.messageID || !index) return;
    // The row is kept and turned into a system line, so the recall shows where the message stood.
    messages_.modify([&](auto& v) {
        v[*index].text = MessageDisplayText::recalledText();
        v[*index].kind = MessageKind::system;
    });
    fts_->tombstone(probe);
}

void ConversationStore::applyMessageEdited(const BinlogEvent& event) {
    const std::int64_t probe = event.messageID.value_or(0);
    auto index = indexOfMessage(probe);
    // The edited text is message content: only its size is logged.
    const std::size_t head = std::min<std::size_t>(64, event.payload.size());
    // Serves the log line only. At most the first 64 bytes are checked; a payload of 20 bytes is
    // checked whole.
    const bool readableHead = isValidUtf8(ByteView(event.payload.data(), head));
    if constexpr (uiTestLogging) logLine("[UITEST] store.applyMessageEdited mid=" + std::to_string(probe) + " localMatch=" + (index ? "true" : "false") +
            " payload_bytes=" + std::to_string(event.payload.size()) +
            " preview=" + (readableHead ? std::to_string(head) + " bytes" : std::string("<binary>")));
    if (!event.messageID || !index) return;
    // An edit names the message's own conversation, and is shown cut like a new text.
    if (event.conversationID && *event.conversationID != messages_.get()[*index].conversationID) return;
    // A payload without readable text leaves the old text and its fts_ entry alone, yet the row is
    // still marked as edited below. The entry is built from the row after the change, so it holds
    // the new text.
    if (auto text = MessageDisplayText::readableText(std::nullopt, event.payload, 1, {})) {
        messages_.modify([&](auto& v) { v[*index].text = std::move(*text); });
        fts_->upsert(probe, messages_.get()[*index].previewText());
    }
    messages_.modify([&](auto& v) { v[*index].editedAt = event.serverTime; });
}

void ConversationStore::applyMessageRead(const BinlogEvent& event) {
    if (!event.conversationID) return;
    const auto& list = messages_.get();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& m = list[i];
        // The event's seq is a mark up to which all is read: with 12, my rows at 10 and 12 become
        // read and the one at 13 does not. Rows with seq 0 have no place in that order yet, and
        // failed ones stay failed.
        if (m.conversationID == *event.conversationID && m.owner == MessageOwner::mine && m.seq != 0 && m.seq <= event.seq &&
            m.status != MessageStatus::failed)
            messages_.modify([&](auto& v) { v[i].status = MessageStatus::read; });
    }
    refreshPendingOutgoingCount();
}

} // namespace zuno

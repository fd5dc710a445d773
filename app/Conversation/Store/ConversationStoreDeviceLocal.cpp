// Contact cards and call records: rows of this device only, never sent.
#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {

// Of the participant only the nickname goes into the row, as its text. The row returned is the one
// built here, not read back from the store after the replay.
ChatMessage ConversationStore::sendContactCard(const ChatParticipant& participant, std::int64_t conversationID) {
    ChatMessage row{.id = nextLocalID(),
                    .conversationID = conversationID,
                    .kind = MessageKind::contact,
                    .owner = MessageOwner::mine,
                    .status = initialOutgoingStatus(),
                    .text = participant.nickname,
                    .seq = 0,
                    .deviceLocal = true};
    // Passes a copy, since the row is still needed for the preview and the return value.
    applyReplay({row});
    updateConversationPreview(conversationID, row.ownPreview(row.previewText()), now());
    return row;
}

// The record counts as sent at once, unlike a contact card, which takes initialOutgoingStatus. The
// chat shows the text with a fixed 00:00, while the list preview uses the bracketed form.
ChatMessage ConversationStore::sendCallRecord(bool video, std::int64_t conversationID) {
    ChatMessage row{.id = nextLocalID(),
                    .conversationID = conversationID,
                    .kind = video ? MessageKind::video : MessageKind::voice,
                    .owner = MessageOwner::mine,
                    .status = MessageStatus::sent,
                    .text = video ? "视频通话 00:00" : "语音通话 00:00",
                    .seq = 0,
                    .deviceLocal = true};
    applyReplay({row});
    updateConversationPreview(conversationID, row.ownPreview(video ? "[视频通话]" : "[语音通话]"), now());
    return row;
}

} // namespace zuno

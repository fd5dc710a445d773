/*
 * Builds a conversation's media, file and link lists from its visible messages, and the invite
 * strings for a group. Each list is filtered anew on every call and nothing is cached. The invite
 * strings are formatted from the ID alone, without looking the conversation up.
 */
#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {

namespace {

bool belongs(MessageKind kind, ConversationStore::ResourceKind resource) {
    switch (resource) {
    case ConversationStore::ResourceKind::media:
        return kind == MessageKind::photo || kind == MessageKind::photoAlbum || kind == MessageKind::video ||
               kind == MessageKind::videoNote;
    case ConversationStore::ResourceKind::files: return kind == MessageKind::document;
    case ConversationStore::ResourceKind::links:
        // Places count as links here, so a shared location is listed beside link previews.
        return kind == MessageKind::linkPreview || kind == MessageKind::location || kind == MessageKind::venue;
    }
    return false;
}

std::string resourceIcon(MessageKind kind) {
    switch (kind) {
    case MessageKind::photo:
    case MessageKind::photoAlbum:
    case MessageKind::video:
    case MessageKind::videoNote: return "photo";
    case MessageKind::document: return "doc.text";
    case MessageKind::location:
    case MessageKind::venue: return "mappin.and.ellipse";
    case MessageKind::linkPreview: return "link";
    // Not reached from resourceItems: every kind that belongs() admits has its own case above. A
    // kind added there alone would get this icon.
    default: return "doc";
    }
}

} // namespace

std::string ConversationStore::groupInviteLink(std::int64_t conversationID) const {
    // The origin must not end in a slash: ID 42 gives origin + "/join/42".
    return options_.webOrigin + "/join/" + std::to_string(conversationID);
}

std::string ConversationStore::groupQRCodePayload(std::int64_t conversationID) {
    return "zunora://group/" + std::to_string(conversationID) + "?invite=local";
}

std::vector<ConversationResourceItem> ConversationStore::resourceItems(std::int64_t conversationID, ResourceKind kind) const {
    // Only what the conversation really holds: an empty list stays empty.
    std::vector<ConversationResourceItem> items;
    for (const auto& m : visibleMessages(conversationID)) {
        if (!belongs(m.kind, kind)) continue;
        // A message without text, such as a photo with no caption, is titled by its preview text.
        items.push_back(ConversationResourceItem{std::to_string(m.id), m.text.empty() ? m.previewText() : m.text,
                                                 m.owner == MessageOwner::mine ? "我发送" : "对方发送", resourceIcon(m.kind)});
    }
    return items;
}

} // namespace zuno

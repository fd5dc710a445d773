#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/Composer/MoreAction.hpp"
#include "app/Conversation/LocalFlows/PickedChatMedia.hpp"

namespace zuno {

// The chat screen's pure rules.
namespace chatScreen {

// What the composer's send does with the draft.
enum class DraftSend {
    nothing,     // blank: nothing changes
    edit,        // the message being edited gets the text
    reply,       // a reply to the message being answered
    sendToStore, // through the store, which sends it or queues it
    sendOnDevice // a row made on this device at once (no client on a sendable connection)
};
struct DraftSendDecision {
    DraftSend action = DraftSend::nothing;
    std::string text;  // the draft trimmed of white space and line breaks at both ends
};
DraftSendDecision decideDraftSend(const std::string& draft, bool editing, bool replying, bool storeHasClient,
                                  bool allowsImmediateSend);

// Where a more-panel action leads. Calls always open the full-screen call flow; the test switch
// and a missing camera send album, camera and file to the local flows.
enum class MorePresentation { callFlow, localFlow, photoPicker, systemCamera, documentPicker };
MorePresentation presentationFor(MoreAction action, bool legacyMediaFlow, bool cameraAvailable);

// The tray with the entry of that id swapped with its neighbour `direction` places away;
// unchanged when there is no such entry or neighbour.
std::vector<PickedChatMedia> movePendingMedia(std::vector<PickedChatMedia> tray, const std::string& id, int direction);

// How the tray goes out: one photo message per photo when there is at most one picture, else
// one album; the caption, when not blank, as a text message of its own.
struct PendingSendPlan {
    struct Photo {
        Bytes data;
        std::string mimeHint;
        bool operator==(const Photo&) const = default;
    };
    std::vector<Photo> photos;
    std::optional<std::vector<Bytes>> album;
    bool preserveOriginal = false;
    std::optional<std::string> caption;
    bool operator==(const PendingSendPlan&) const = default;
};
PendingSendPlan planPendingSend(const std::vector<PickedChatMedia>& tray, const std::string& caption, bool sendOriginal);

// What a camera result does: a video goes out at once; photos join the tray; or a failure text.
struct CameraPickPlan {
    std::optional<std::filesystem::path> video;
    std::vector<PickedChatMedia> photos;
    std::optional<std::string> failure;
    bool operator==(const CameraPickPlan&) const = default;
};
CameraPickPlan planCameraPick(const std::vector<PickedChatMedia>& picked);

// Tray entries each get an id of their own, so removing or moving one never touches another
// copy of the same picture.
std::string newTrayEntryID();

// The message list follows the conversation to its newest message only when that message
// changes; an older page arriving above keeps the rows where they are.
bool shouldFollowNewest(std::optional<std::int64_t> previousLastID, std::optional<std::int64_t> lastID);

// Where a chat opens: at the first of its `unreadCount` newest messages from the other side, at
// the top, when that one is loaded; else at its newest message, at the bottom; nowhere for an
// empty chat.
struct OpeningScroll {
    std::int64_t messageID = 0;
    bool atTop = false;
    bool operator==(const OpeningScroll&) const = default;
};
std::optional<OpeningScroll> openingScroll(const std::vector<const ChatMessage*>& messages, std::int64_t unreadCount);
std::optional<OpeningScroll> openingScroll(const std::vector<ChatMessage>& messages, std::int64_t unreadCount);

// The name above a received group message: its writer as the group's member list names them,
// "用户 " and the id for a writer the list does not hold. None in other chats, for one's own
// messages and notices, for a message with no writer named, or while no list is known.
std::optional<std::string> writerName(const ChatMessage& message, ConversationKind kind,
                                      const std::vector<ChatParticipant>* members);

// The conversation's row as the chat's header shows it: what each new message changes (the
// preview, its time and the unread count) left out, so the header is drawn again only when
// something it shows changed.
ConversationSummary headerRow(ConversationSummary row);

} // namespace chatScreen
} // namespace zuno

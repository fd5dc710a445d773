/*
 * Holds the chat screen's decisions as functions over plain values: how a draft is sent, what an
 * action opens, how picked media is split up, where the list opens and how a writer is named. They
 * return a choice or a plan and leave the store and the views alone, so the caller carries out the
 * effects. Apart from newTrayEntryID, the same arguments give the same answer.
 */
#include "app/Conversation/Chat/ChatScreenRules.hpp"

#include <algorithm>

#include "app/Conversation/Bubbles/BubbleMenu.hpp"
#include "app/Conversation/ChatMessage.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno::chatScreen {

// The order of the tests is the priority. If both editing and replying are set, the text is an
// edit; a draft of nothing but spaces returns the default decision before either is looked at.
DraftSendDecision decideDraftSend(const std::string& draft, bool editing, bool replying, bool storeHasClient,
                                  bool allowsImmediateSend) {
    std::string text(unicode::trimmed(draft));
    if (text.empty()) return {};
    if (editing) return {DraftSend::edit, std::move(text)};
    if (replying) return {DraftSend::reply, std::move(text)};
    if (storeHasClient || !allowsImmediateSend) return {DraftSend::sendToStore, std::move(text)};
    return {DraftSend::sendOnDevice, std::move(text)};
}

MorePresentation presentationFor(MoreAction action, bool legacyMediaFlow, bool cameraAvailable) {
    if (moreActionIsCall(action)) return MorePresentation::callFlow;
    switch (action) {
    case MoreAction::album: return legacyMediaFlow ? MorePresentation::localFlow : MorePresentation::photoPicker;
    case MoreAction::camera:
        // Without a camera source the action still opens something: the local flow.
        return legacyMediaFlow || !cameraAvailable ? MorePresentation::localFlow : MorePresentation::systemCamera;
    case MoreAction::file: return legacyMediaFlow ? MorePresentation::localFlow : MorePresentation::documentPicker;
    default: return MorePresentation::localFlow;
    }
}

// Swaps two entries rather than shifting those between them. In a tray a, b, c, moving c by -1
// gives a, c, b; moving a by -1 aims at index -1 and leaves the tray unchanged.
std::vector<PickedChatMedia> movePendingMedia(std::vector<PickedChatMedia> tray, const std::string& id, int direction) {
    auto it = std::find_if(tray.begin(), tray.end(), [&](const PickedChatMedia& m) { return m.id == id; });
    if (it == tray.end()) return tray;
    // Signed, so that a step before the first entry shows up as -1 and not as a huge index.
    const auto from = static_cast<long>(it - tray.begin());
    const long to = from + direction;
    if (to < 0 || to >= static_cast<long>(tray.size())) return tray;
    std::swap(tray[static_cast<std::size_t>(from)], tray[static_cast<std::size_t>(to)]);
    return tray;
}

PendingSendPlan planPendingSend(const std::vector<PickedChatMedia>& tray, const std::string& caption, bool sendOriginal) {
    PendingSendPlan plan;
    plan.preserveOriginal = sendOriginal;
    std::vector<Bytes> images;
    for (const auto& m : tray)
        if (m.data) images.push_back(*m.data);
    // Entries without data are not counted. One image goes as a single photo with its own type
    // hint, or "image/original" if the original was asked for; two or more become an album, where
    // preserveOriginal carries that wish instead.
    if (images.size() <= 1) {
        for (const auto& m : tray)
            if (m.data) plan.photos.push_back({*m.data, sendOriginal ? std::string("image/original") : m.mimeHint});
    } else {
        plan.album = std::move(images);
    }
    std::string text(unicode::trimmed(caption));
    if (!text.empty()) plan.caption = std::move(text);
    return plan;
}

// A video takes the whole pick: from a photo and a video, only the video is planned. An empty pick
// gives an empty plan with no failure.
CameraPickPlan planCameraPick(const std::vector<PickedChatMedia>& picked) {
    CameraPickPlan plan;
    if (picked.empty()) return plan;
    auto video = std::find_if(picked.begin(), picked.end(), [](const PickedChatMedia& m) { return m.kind == PickedChatMediaKind::video; });
    if (video != picked.end()) {
        if (video->videoLocalURL)
            plan.video = video->videoLocalURL;
        else
            plan.failure = "视频读取失败：PickedChatMedia.videoLocalURL is nil";
        return plan;
    }
    for (const auto& m : picked) {
        // Entries without data are passed over quietly as long as one photo has some; a failure is
        // set only when none does.
        if (!m.data) continue;
        PickedChatMedia photo = m;
        photo.kind = PickedChatMediaKind::photo;
        photo.videoLocalURL.reset();
        plan.photos.push_back(std::move(photo));
    }
    if (plan.photos.empty())
        plan.failure = picked.size() == 1 ? "图片读取失败：PickedChatMedia.data is nil"
                                          : "图片读取失败：PickedChatMedia.data is nil for all selected images";
    return plan;
}

std::string newTrayEntryID() { return "picked-" + newClientRequestID(); }

// Going from last message 7 to 8 follows, and so does a first load from none to 8. An unchanged 8
// or an emptied list does not.
bool shouldFollowNewest(std::optional<std::int64_t> previousLastID, std::optional<std::int64_t> lastID) {
    return lastID.has_value() && previousLastID != lastID;
}

// Walks back from the newest message, counting only those of the other side. With 1 other, 2 mine,
// 3 other, 4 other and two unread, it counts 4 and 3 and opens at 3. With five unread it runs out
// at three and opens at 4, the newest; with none unread it also opens there.
std::optional<OpeningScroll> openingScroll(const std::vector<const ChatMessage*>& messages, std::int64_t unreadCount) {
    if (messages.empty()) return std::nullopt;
    std::optional<std::int64_t> firstUnread;
    std::int64_t counted = 0;
    for (auto it = messages.rbegin(); it != messages.rend() && counted < unreadCount; ++it)
        if ((*it)->owner == MessageOwner::other) {
            firstUnread = (*it)->id;
            ++counted;
        }
    // The first unread one not loaded yet cannot be shown: the newest can.
    if (firstUnread && counted == unreadCount) return OpeningScroll{*firstUnread, true};
    return OpeningScroll{messages.back()->id, false};
}

// The pointers refer to the caller's vector and are used only during this call.
std::optional<OpeningScroll> openingScroll(const std::vector<ChatMessage>& messages, std::int64_t unreadCount) {
    std::vector<const ChatMessage*> rows;
    rows.reserve(messages.size());
    for (const auto& m : messages) rows.push_back(&m);
    return openingScroll(rows, unreadCount);
}

std::optional<std::string> writerName(const ChatMessage& message, ConversationKind kind,
                                      const std::vector<ChatParticipant>* members) {
    // Without a member list no name is given. With a list that lacks the sender, the name is made
    // from the id, such as 用户 12.
    if (kind != ConversationKind::group || message.owner != MessageOwner::other || isNoticeKind(message.kind) ||
        !message.senderID || !members)
        return std::nullopt;
    for (const auto& m : *members)
        if (m.id == *message.senderID) return m.nickname;
    return "用户 " + std::to_string(*message.senderID);
}

// Any field that is left in place makes the header draw again when it changes.
ConversationSummary headerRow(ConversationSummary row) {
    row.preview.clear();
    row.unreadCount = 0;
    row.lastMessageAt = Date{};
    return row;
}

} // namespace zuno::chatScreen

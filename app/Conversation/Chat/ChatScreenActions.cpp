/*
 * Carries out what the composer, the tray and the pickers ask for. The methods pass the current
 * state to the rule functions in chatScreen, then act on the answer by calling the store and
 * resetting fields. Plain text and captions meet in sendTextMessage; picked photos collect in
 * pendingPickedMedia_ until sendPendingMedia empties it, while videos bypass the tray. Most sends
 * are started and not waited for, so the fields are cleared before the outcome is known.
 */
#include <algorithm>
#include <filesystem>

#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/Chat/ChatScreenRules.hpp"
#include "app/Conversation/Chat/ChatStoreSeams.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/LocalFlows/PickedItemImport.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/capture/CameraSource.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/ProcessInfo.hpp"

namespace zuno {

using namespace ui;

namespace {

// Nothing waits for the task, so a caller here cannot learn whether it succeeded.
void spawnScreenTask(Task<void> task) { spawnDetached(mainExecutor(), std::move(task), "[ChatScreen]"); }

} // namespace

// Only the exact value "1" turns this on. It sends the album, camera and file actions to the local
// flows instead of the system pickers.
bool ChatScreen::shouldUseLegacyMediaFlow() { return processInfo::environment("ZUNO_UITESTS") == "1"; }

void ChatScreen::sendTextMessage(const std::string& text) {
    // With a client the store sends or queues; without one it queues, and a row never shows as
    // sent until a client has sent it.
    if (store_->zunoClient() || !store_->connectionState().allowsImmediateSend())
        spawnScreenTask(store_->sendText(text, conversation_.id));
    else
        store_->sendTextOnDevice(text, conversation_.id);
}

void ChatScreen::sendDraft() {
    auto decision = chatScreen::decideDraftSend(*draft_, editing_->has_value(), replyingTo_->has_value(),
                                                store_->zunoClient() != nullptr,
                                                store_->connectionState().allowsImmediateSend());
    switch (decision.action) {
    // The draft is left as it is, including any spaces typed so far.
    case chatScreen::DraftSend::nothing: return;
    case chatScreen::DraftSend::edit:
        // The id has to be read from editing_ before the field is cleared below.
        spawnScreenTask(store_->editMessage((*editing_)->id, decision.text));
        draft_ = std::string();
        editing_ = std::nullopt;
        composerPanel_ = std::nullopt;
        return;
    case chatScreen::DraftSend::reply: spawnScreenTask(store_->replyTo((*replyingTo_)->id, conversation_.id, decision.text)); break;
    // Both outcomes share one call because sendTextMessage makes the same test of client and
    // connection again and picks the path itself.
    case chatScreen::DraftSend::sendToStore:
    case chatScreen::DraftSend::sendOnDevice: sendTextMessage(decision.text); break;
    }
    draft_ = std::string();
    replyingTo_ = std::nullopt;
    composerPanel_ = std::nullopt;
}

// Whatever was typed is replaced by the message's text, and a reply in progress is dropped. The
// next sendDraft then takes the edit path.
void ChatScreen::requestEdit(const ChatMessage& message) {
    replyingTo_ = std::nullopt;
    draft_ = message.text;
    editing_ = std::optional<ChatMessage>(message);
}

// For example, the album action normally sets showChatPhotoPicker_, but with the test variable set
// it opens a local flow through activeModal_.
void ChatScreen::openMoreAction(MoreAction action) {
    switch (chatScreen::presentationFor(action, shouldUseLegacyMediaFlow(), capture::isCameraSourceAvailable())) {
    case chatScreen::MorePresentation::callFlow: activeCallFlow_ = std::optional<ChatLocalFlow>(ChatLocalFlow{action}); break;
    case chatScreen::MorePresentation::localFlow:
        activeModal_ = std::optional<ChatModal>(ChatModal::localFlow(ChatLocalFlow{action}));
        break;
    case chatScreen::MorePresentation::photoPicker: showChatPhotoPicker_ = true; break;
    case chatScreen::MorePresentation::systemCamera: showChatSystemCamera_ = true; break;
    case chatScreen::MorePresentation::documentPicker: showDocumentPicker_ = true; break;
    }
}

void ChatScreen::movePendingMedia(const std::string& id, int direction) {
    pendingPickedMedia_ = chatScreen::movePendingMedia(*pendingPickedMedia_, id, direction);
}

void ChatScreen::removePendingMedia(const std::string& id) {
    // An id that is no longer in the tray removes nothing.
    pendingPickedMedia_.modify([&](auto& tray) {
        std::erase_if(tray, [&](const PickedChatMedia& m) { return m.id == id; });
    });
}

void ChatScreen::sendPendingMedia() {
    // The plan holds its own copies of the bytes and the caption, so the fields can be reset
    // before anything is sent. A second tap then finds an empty tray and sends nothing.
    auto plan = chatScreen::planPendingSend(*pendingPickedMedia_, *pendingCaption_, *pendingSendOriginal_);
    pendingPickedMedia_ = std::vector<PickedChatMedia>{};
    pendingCaption_ = std::string();
    pendingSendOriginal_ = false;
    for (auto& photo : plan.photos) spawnScreenTask(chatStore::sendPhoto(*store_, conversation_.id, std::move(photo.data), photo.mimeHint));
    if (plan.album) spawnScreenTask(chatStore::sendAlbum(*store_, conversation_.id, std::move(*plan.album), plan.preserveOriginal));
    // The caption travels as a text message of its own. It is started after the media, but does
    // not wait for it to finish.
    if (plan.caption) sendTextMessage(*plan.caption);
}

void ChatScreen::sendPickedMedia(const std::vector<PickedChatMedia>& picked) {
    auto plan = chatScreen::planCameraPick(picked);
    if (plan.failure) {
        report(*plan.failure);
        return;
    }
    if (plan.video) {
        spawnScreenTask(chatStore::sendVideo(*store_, conversation_.id, *plan.video));
        return;
    }
    if (plan.photos.empty()) return;
    // New photos go behind those already waiting, so several captures can build up one album.
    pendingPickedMedia_.modify([&](auto& tray) { tray.insert(tray.end(), plan.photos.begin(), plan.photos.end()); });
}

Task<void> ChatScreen::loadPickedItems(std::vector<std::string> items) {
    // Holds the screen while the coroutine is suspended, because the members are used again after
    // each co_await.
    auto keep = self();
    // Photos are gathered here and added to the tray in one change at the end. If a photo, a video
    // and a photo are picked, both photos appear only after the video's send has returned.
    std::vector<PickedChatMedia> photos;
    for (const auto& item : items) {
        const std::filesystem::path path(item);
        if (pickedItems::isMovie(path)) {
            // The store uploads from a file of its own, so the picker's copy may go away.
            // Made before it is awaited: GCC destroys a temporary of an awaited expression twice.
            auto copying = runInBackground([path] { return pickedItems::copyMovie(path); });
            auto copy = co_await std::move(copying);
            // An unreadable file is reported and skipped, and the remaining items are still
            // handled.
            if (!copy) {
                report("视频读取失败：无法读取 " + path.filename().string());
                continue;
            }
            co_await chatStore::sendVideo(*store_, conversation_.id, *copy);
            continue;
        }
        auto reading = runInBackground([path] { return pickedItems::readFile(path); });
        auto bytes = co_await std::move(reading);
        if (!bytes) {
            report("图片读取失败：无法读取 " + path.filename().string());
            continue;
        }
        // The title counts the photos read in this pick, so videos and failed files use up no
        // number: photo, video, photo gives 图片 1 and 图片 2.
        photos.push_back({.id = chatScreen::newTrayEntryID(),
                          .title = "图片 " + std::to_string(photos.size() + 1),
                          .subtitle = "系统相册 · 图片",
                          .kind = PickedChatMediaKind::photo,
                          .data = std::move(*bytes),
                          .mimeHint = pickedItems::imageMimeType(path)});
    }
    if (!photos.empty())
        pendingPickedMedia_.modify([&](auto& tray) { tray.insert(tray.end(), photos.begin(), photos.end()); });
}

} // namespace zuno

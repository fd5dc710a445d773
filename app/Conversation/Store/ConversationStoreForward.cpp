/*
 * Forwards a message by building a new outgoing row from it. forwardMessage copies the content
 * under a fresh local id, while forwardedSend works out where the media comes from and that goes
 * into richSends_ under the same id. The kind of delivery then decides the row's status, and with
 * it whether a transmission or an outbox flush starts. fetchForwardedMedia turns a send that
 * merely names its source into one that holds the bytes or a file.
 */
#include "app/Conversation/Bubbles/ChatMediaFetcher.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/async/Background.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

namespace {

// The size a forwarded photo is taken in: the one its bubble shows, so it is usually cached.
constexpr const char* forwardedPhotoSize = "x";

} // namespace

// The result names its content in one of three ways: forwardOf, a message whose photos are to be
// fetched; an object reference with its key; or content already at hand, such as image bytes, a
// local file or coordinates. It is empty for other kinds and where a needed part is missing, and
// forwardMessage then stores no send.
std::optional<ConversationStore::RichSend> ConversationStore::forwardedSend(const ChatMessage& source,
                                                                             std::int64_t targetConversationID) const {
    RichSend send;
    send.conversationID = targetConversationID;
    switch (source.kind) {
    case MessageKind::photo:
        // Bytes the row carries go out through the photo upload of the copy itself.
        if (source.localPhotoData || !source.photoSizes) return std::nullopt;
        send.kind = RichSend::Kind::photo;
        send.forwardOf = source.id;
        send.mime = "image/jpeg";
        return send;
    case MessageKind::photoAlbum:
        send.kind = RichSend::Kind::album;
        // Bytes held on this device win over the server's photos. A list that is present but empty
        // falls through to albumPhotos.
        if (source.localAlbumPhotoData && !source.localAlbumPhotoData->empty()) {
            send.images = *source.localAlbumPhotoData;
            return send;
        }
        if (!source.albumPhotos || source.albumPhotos->empty()) return std::nullopt;
        send.forwardOf = source.id;
        // Kept in the send because fetchForwardedMedia gets no source row from which to count the
        // photos.
        send.sourceCount = source.albumPhotos->size();
        return send;
    case MessageKind::voice:
        if (!source.voiceObjectRef || !source.voiceContentKey) return std::nullopt;
        send.kind = RichSend::Kind::voice;
        send.sourceObjectRef = source.voiceObjectRef;
        send.sourceKey = source.voiceContentKey;
        send.durationMs = source.voiceDurationMs.value_or(0);
        return send;
    case MessageKind::video:
    // A video note goes out as an ordinary video. An uploaded object with its key is preferred,
    // and the local file is used only without them.
    case MessageKind::videoNote:
        send.kind = RichSend::Kind::video;
        if (source.videoObjectRef && source.videoContentKey) {
            send.sourceObjectRef = source.videoObjectRef;
            send.sourceKey = source.videoContentKey;
            return send;
        }
        if (!source.videoLocalURL) return std::nullopt;
        send.file = *source.videoLocalURL;
        return send;
    case MessageKind::document:
        if (!source.documentObjectRef || !source.documentContentKey) return std::nullopt;
        send.kind = RichSend::Kind::document;
        send.sourceObjectRef = source.documentObjectRef;
        send.sourceKey = source.documentContentKey;
        // Falls back from the document's own name to the row's text, then to "file".
        send.filename = source.documentFilename.value_or(source.text.empty() ? "file" : source.text);
        send.mime = source.documentMime.value_or("application/octet-stream");
        return send;
    case MessageKind::location:
        if (!source.locationLat || !source.locationLng) return std::nullopt;
        send.kind = RichSend::Kind::location;
        send.lat = *source.locationLat;
        send.lng = *source.locationLng;
        send.title = source.locationTitle.value_or(source.text);
        send.address = source.locationAddress.value_or("");
        return send;
    default: return std::nullopt;
    }
}

// Expects a send that names a source. One that already holds its images, file or coordinates has
// neither forwardOf nor an object reference and would end in the throw further down.
Task<ConversationStore::RichSend> ConversationStore::fetchForwardedMedia(std::weak_ptr<ConversationStore> weak,
                                                                        std::shared_ptr<ConversationServing> client, RichSend send) {
    RichSend ready = send;
    // The result must no longer point at the source, only at what was fetched for it.
    ready.forwardOf = 0;
    ready.sourceObjectRef.reset();
    ready.sourceKey.reset();
    if (send.forwardOf != 0) {
        // Through the store's photo cache: memory, disk, else downloaded and opened.
        const std::size_t count = send.kind == RichSend::Kind::album ? send.sourceCount : 1;
        // Photos are fetched one after another, which keeps the album's order. If the second of
        // three fails, the throw discards the first as well, so no partial album goes out.
        for (std::size_t i = 0; i < count; ++i) {
            auto store = weak.lock();
            if (!store) throw ZunoError::network("the store went away");
            auto fetching = send.kind == RichSend::Kind::album ? store->fetchAlbumPhoto(send.forwardOf, i, forwardedPhotoSize)
                                                               : store->fetchPhoto(send.forwardOf, forwardedPhotoSize);
            // Let go before the await, so this coroutine does not keep the store alive during a
            // slow download; the next round locks it again.
            store.reset();
            auto bytes = co_await std::move(fetching);
            if (!bytes) throw ZunoError::network("the forwarded photo cannot be fetched");
            ready.images.push_back(std::move(*bytes));
        }
        co_return ready;
    }
    auto fetcher = makeChatMediaFetcher(client);
    if (!fetcher || !send.sourceObjectRef || !send.sourceKey) throw ZunoError::network("the forwarded medium cannot be fetched");
    Bytes body = co_await fetcher->fetch(*send.sourceObjectRef, *send.sourceKey);
    // A private file for this attempt only; its name is ours, never the sender's.
    const char* name = send.kind == RichSend::Kind::voice ? "forward.m4a" : send.kind == RichSend::Kind::video ? "forward.mp4" : "forward.bin";
    // Made before the await: GCC destroys a temporary of an awaited expression twice.
    auto writing = runInBackground([body = std::move(body), name] {
        auto dir = paths::makeTempDirectory();
        paths::writeFileAtomically(dir / name, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        return dir;
    });
    // The send carries the directory as well as the file path, since the file lives inside it.
    ready.scratch = co_await std::move(writing);
    ready.file = ready.scratch / name;
    co_return ready;
}

ChatMessage ConversationStore::forwardMessage(const ChatMessage& source, std::int64_t targetConversationID) {
    // `source` may be a row of this store, which the new row's insertion can move.
    const std::string sourcePreview = source.previewText();
    // The object references and keys of voice, video and documents are not copied to the row; they
    // travel in the send built below.
    ChatMessage copy{.id = nextLocalID(),
                     .conversationID = targetConversationID,
                     .kind = source.kind,
                     .owner = MessageOwner::mine,
                     .status = optimisticUploadStatus(),
                     .text = source.text,
                     .seq = 0,
                     .burnAfterReadSeconds = source.burnAfterReadSeconds,
                     .replyPreview = "转发: " + sourcePreview,
                     .documentFilename = source.documentFilename,
                     .documentByteSize = source.documentByteSize,
                     .photoSizes = source.photoSizes,
                     .photoStrippedThumb = source.photoStrippedThumb,
                     .localPhotoData = source.localPhotoData,
                     .localAlbumPhotoData = source.localAlbumPhotoData,
                     .albumPhotos = source.albumPhotos,
                     .photoPixelWidth = source.photoPixelWidth,
                     .photoPixelHeight = source.photoPixelHeight,
                     .documentMime = source.documentMime,
                     .voiceDurationMs = source.voiceDurationMs,
                     .videoDurationMs = source.videoDurationMs,
                     .locationLat = source.locationLat,
                     .locationLng = source.locationLng,
                     .locationTitle = source.locationTitle,
                     .locationAddress = source.locationAddress};
    if (auto send = forwardedSend(source, targetConversationID)) richSends_[copy.id] = std::move(*send);
    // A forward goes out like a new message of the same content; what only this device has
    // stays here and says so, and what cannot go out fails rather than looking sent.
    switch (deliveryOf(copy)) {
    case Delivery::deviceOnly:
        copy.status = initialOutgoingStatus();
        copy.deviceLocal = true;
        break;
    case Delivery::notSendable: copy.status = MessageStatus::failed; break;
    case Delivery::text:
    case Delivery::photoUpload:
    case Delivery::richSend:
        // Without a client the row waits in the outbox instead of appearing to be on its way.
        if (!zunoClient_) copy.status = MessageStatus::queued;
        break;
    }
    const std::int64_t id = copy.id;
    applyReplay({copy});
    // A failed row is not journaled and counts as kept, but neither branch below starts anything
    // for it. For other rows nothing starts unless journalRow succeeds.
    const bool kept = copy.status == MessageStatus::failed || journalRow(copy);
    updateConversationPreview(targetConversationID, copy.deviceLocal ? copy.ownPreview(sourcePreview) : "你转发了: " + sourcePreview, now());
    if (kept && copy.status == MessageStatus::sending) startTransmission(messages_.get()[*indexOfMessage(id)]);
    else if (kept && copy.status == MessageStatus::queued) startOutboxFlushIfPossible();
    // Looked up again because starting the send may have changed the list. The caller gets the row
    // as the store now has it, or the local copy if it is no longer there.
    auto index = indexOfMessage(id);
    return index ? messages_.get()[*index] : copy;
}

} // namespace zuno

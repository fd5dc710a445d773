// Single photos and albums: the optimistic row, the bytes that go up, and the upload task.
#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/async/Background.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/media/Image.hpp"

namespace zuno {

namespace {

// What one picked photo becomes before the row is shown: the bytes to upload, their MIME type
// and the pixel size of the incoming picture.
struct PreparedPhoto {
    Bytes data;
    bool reencoded = false;
    std::optional<std::pair<std::int64_t, std::int64_t>> size;
    // The private copy kept until the server acknowledges the photo was written, or why it
    // could not be.
    bool kept = false;
    std::exception_ptr keepError;
};

} // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> ConversationStore::photoDimensions(ByteView data) {
    auto image = media::decodeImage(data);
    if (!image) return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>{image->width, image->height};
}

std::optional<Bytes> ConversationStore::normalizedPhotoData(const Bytes& data, bool preserveOriginal) {
    if (preserveOriginal) return data;
    auto image = media::decodeImage(data);
    if (!image) return data;
    return media::encodeJpeg(*image, 0.86);
}

Task<void> ConversationStore::sendPhotoReal(std::int64_t conversationID, Bytes imageData, std::string mimeHint) {
    auto self = shared_from_this();
    logLine("[ChatMediaSend] photo start conversationID=" + std::to_string(conversationID) +
            " bytes=" + std::to_string(imageData.size()) + " mimeHint=" + escapeForLog(mimeHint));
    const bool preserveOriginal = mimeHint == "image/original";
    // Taken before the picture is prepared, so the row keeps its place before anything sent meanwhile.
    const std::int64_t id = nextLocalID();
    const std::string clientRequestID = newClientRequestID();
    // Only with a database to journal it in is the copy worth making.
    const auto keptFile = localDB_ ? outboxMediaFile(clientRequestID) : std::nullopt;
    auto source = std::make_shared<const Bytes>(std::move(imageData));
    auto preparing = runInBackground([source, preserveOriginal, keptFile] {
        PreparedPhoto p;
        p.size = photoDimensions(*source);
        auto normalized = normalizedPhotoData(*source, preserveOriginal);
        p.reencoded = !preserveOriginal && p.size && normalized;
        p.data = normalized ? std::move(*normalized) : *source;
        if (keptFile) {
            try {
                writeOutboxMedia(*keptFile, p.data);
                p.kept = true;
            } catch (const std::exception&) {
                p.keepError = std::current_exception();
            }
        }
        return p;
    });
    PreparedPhoto prepared = co_await std::move(preparing);
    // Bytes re-encoded here are JPEG whatever the picker called them.
    std::string uploadMime = preserveOriginal || prepared.reencoded ? "image/jpeg" : mimeHint;

    const bool uploading = sendsNow(conversationID);
    ChatMessage row =
        newOwnRow(id, conversationID, MessageKind::photo, uploading, uploading ? "[图片上传中]" : "[图片]", clientRequestID);
    row.localPhotoData = prepared.data;
    if (prepared.size) {
        row.photoPixelWidth = prepared.size->first;
        row.photoPixelHeight = prepared.size->second;
    }
    applyReplay({row});
    if (prepared.keepError) refuseUnkeptSend(id, prepared.keepError);
    const bool kept = !prepared.keepError && journalOutgoing(row, uploadMime, prepared.kept);
    updateConversationPreview(conversationID, "你: [图片]", now());
    if (!kept) {
        // Its bytes stay with the row, for a retry.
        photoRetryPayloads_[id] = PhotoRetryPayload{std::move(prepared.data), std::move(uploadMime)};
        co_return;
    }
    if (!uploading) {
        // Waits in the outbox with its bytes, behind what was queued before it.
        photoRetryPayloads_[id] = PhotoRetryPayload{std::move(prepared.data), std::move(uploadMime)};
        startOutboxFlushIfPossible();
        co_return;
    }
    uploadProgress_.modify([&](auto& m) { m[id] = 0.0; });
    photoRetryPayloads_[id] = PhotoRetryPayload{prepared.data, uploadMime};
    uploadPhotoPayload(id, conversationID, std::move(prepared.data), std::move(uploadMime), zunoClient_);
}

Task<void> ConversationStore::sendPhotoAlbumReal(std::int64_t conversationID, std::vector<Bytes> imageDataList,
                                                 bool preserveOriginal) {
    auto self = shared_from_this();
    logLine("[ChatMediaSend] album start conversationID=" + std::to_string(conversationID) +
            " count=" + std::to_string(imageDataList.size()) + " preserveOriginal=" + (preserveOriginal ? "true" : "false"));
    if (imageDataList.empty()) co_return;
    const std::int64_t id = nextLocalID();
    const std::string clientRequestID = newClientRequestID();
    // The private copies, one per picture in album order, made only with a database to journal in.
    std::vector<std::filesystem::path> keptFiles;
    for (std::size_t i = 0; localDB_ && i < imageDataList.size(); ++i)
        if (auto file = outboxMediaFile(clientRequestID, i)) keptFiles.push_back(*file);
    if (keptFiles.size() != imageDataList.size()) keptFiles.clear();
    struct PreparedAlbum {
        std::vector<Bytes> photos;
        std::optional<std::pair<std::int64_t, std::int64_t>> size;
        bool kept = false;
        std::exception_ptr keepError;
    };
    auto sources = std::make_shared<std::vector<Bytes>>(std::move(imageDataList));
    auto preparing = runInBackground([sources, preserveOriginal, keptFiles] {
        PreparedAlbum p;
        p.photos.reserve(sources->size());
        for (auto& image : *sources) {
            auto normalized = normalizedPhotoData(image, preserveOriginal);
            p.photos.push_back(normalized ? std::move(*normalized) : std::move(image));
        }
        p.size = photoDimensions(p.photos.front());
        if (!keptFiles.empty()) {
            try {
                for (std::size_t i = 0; i < keptFiles.size(); ++i) writeOutboxMedia(keptFiles[i], p.photos[i]);
                p.kept = true;
            } catch (const std::exception&) {
                p.keepError = std::current_exception();
            }
        }
        return p;
    });
    auto prepared = co_await std::move(preparing);
    auto& photos = prepared.photos;

    const bool uploading = sendsNow(conversationID);
    ChatMessage row = newOwnRow(id, conversationID, MessageKind::photoAlbum, uploading,
                                uploading ? "[相册上传中]" : "local:album:" + std::to_string(photos.size()), clientRequestID);
    row.localPhotoData = photos.front();
    row.localAlbumPhotoData = photos;
    if (prepared.size) {
        row.photoPixelWidth = prepared.size->first;
        row.photoPixelHeight = prepared.size->second;
    }
    richSends_[id] = RichSend{.kind = RichSend::Kind::album, .conversationID = conversationID, .images = std::move(photos)};
    applyReplay({row});
    // Without its pictures on disk an album could not go out after a restart: not journaled.
    if (prepared.keepError) refuseUnkeptSend(id, prepared.keepError);
    const bool kept = !prepared.keepError && (!prepared.kept || journalRichSend(row, richSends_[id]));
    updateConversationPreview(conversationID, uploading ? "你: [相册]" : "你: " + row.previewText(), now());
    if (kept) startRichSendOrFlush(id, uploading);
}

} // namespace zuno

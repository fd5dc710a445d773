// Videos and documents picked on the device: a row at once, the file sent in a task.
#include <algorithm>
#include <cctype>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/async/Background.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/media/VideoFrame.hpp"

namespace zuno {

// Sends picked videos, documents and locations along one path. Each send builds a row under a new
// local id, stores what the upload needs in richSends_ under that id, applies the row and then
// journals both. startRichSendOrFlush runs only when journaling reports the send as kept, while
// the conversation preview is updated either way. The answer of sendsNow is taken once per send,
// so the row and the start call agree on it. A video also waits for background work between taking
// its id and making its row.
Task<void> ConversationStore::sendVideoReal(std::int64_t conversationID, std::filesystem::path videoURL) {
    // The coroutine holds the store alive across the wait below.
    auto self = shared_from_this();
    std::string ext = videoURL.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    logLine("[ChatMediaSend] video start conversationID=" + std::to_string(conversationID) + " pathExt=" + escapeForLog(ext));
    // Taken before the still frame, so the row keeps its place before anything sent meanwhile.
    const std::int64_t id = nextLocalID();
    // The request id is made before the row because the private copy is filed under it; the row
    // later takes the same id.
    const std::string clientRequestID = newClientRequestID();
    const auto keptFile = localDB_ ? outboxMediaFile(clientRequestID) : std::nullopt;
    // The still frame of the row, taken upright; a file without one still gets its row. The
    // private copy is made meanwhile; without it a restart finds the picked file again.
    auto taking = runInBackground([videoURL, keptFile]() -> std::optional<Bytes> {
        if (keptFile) {
            // A failed copy is only logged, so the still frame is tried all the same.
            try {
                copyOutboxMedia(videoURL, *keptFile);
            } catch (const std::exception& e) {
                logLine("[ChatMediaSend] video copy not kept: " + escapeForLog(e.what()));
            }
        }
        try {
            return media::encodeJpeg(media::copyFirstVideoFrame(media::VideoAsset(videoURL), true), 0.7);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    });
    std::optional<Bytes> still = co_await std::move(taking);
    // Asked after the wait, so it reflects the state when the row appears rather than when the
    // send began.
    const bool uploading = sendsNow(conversationID);
    ChatMessage row =
        newOwnRow(id, conversationID, MessageKind::video, uploading, uploading ? "[视频上传中]" : "[视频]", clientRequestID);
    row.localPhotoData = std::move(still);
    row.videoLocalURL = videoURL;
    richSends_[id] = RichSend{.kind = RichSend::Kind::video, .conversationID = conversationID, .file = videoURL};
    applyReplay({row});
    const bool kept = journalRichSend(row, richSends_[id], videoURL);
    updateConversationPreview(conversationID, "你: [视频]", now());
    if (kept) startRichSendOrFlush(id, uploading);
}

// Expects the extension without its dot, in any letter case: "PDF" gives application/pdf, while
// "mp4" or an empty extension falls through to application/octet-stream.
std::string ConversationStore::mimeType(std::string extension) {
    // The unsigned char parameter matters: tolower is undefined for negative char values, which
    // non-ASCII bytes can produce.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::pair<const char*, const char*> table[] = {
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"txt", "text/plain"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
    };
    for (const auto& [ext, mime] : table)
        if (extension == ext) return mime;
    return "application/octet-stream";
}

void ConversationStore::sendDocument(std::int64_t conversationID, std::filesystem::path fileURL) {
    const std::string filename = fileURL.filename().string();
    logLine("[ChatMediaSend] document start conversationID=" + std::to_string(conversationID) +
            " filename=" + escapeForLog(filename));
    // With an error code the size query does not throw; a file that cannot be measured still gets
    // its row, with a size of 0.
    std::error_code ec;
    const auto size = std::filesystem::file_size(fileURL, ec);
    std::string ext = fileURL.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::string mime = mimeType(ext);

    const bool uploading = sendsNow(conversationID);
    ChatMessage row = newOwnRow(nextLocalID(), conversationID, MessageKind::document, uploading, filename);
    row.documentFilename = filename;
    row.documentByteSize = ec ? 0 : static_cast<std::int64_t>(size);
    // The row takes its copy of the MIME type before the value is moved into richSends_.
    row.documentMime = mime;
    const std::int64_t id = row.id;
    richSends_[id] = RichSend{.kind = RichSend::Kind::document,
                              .conversationID = conversationID,
                              .file = fileURL,
                              .mime = std::move(mime),
                              .filename = filename};
    applyReplay({row});
    const bool kept = journalRichSend(row, richSends_[id], fileURL);
    // The copy is filed under the row's request id and made only for a send that was journaled.
    if (kept && localDB_) keepOutboxCopy(id, row.clientRequestID, fileURL);
    updateConversationPreview(conversationID, "你: " + row.previewText(), now());
    if (kept) startRichSendOrFlush(id, uploading);
}

void ConversationStore::sendLocation(double lat, double lng, std::string title, std::string address, std::int64_t conversationID) {
    const bool sending = sendsNow(conversationID);
    ChatMessage row =
        newOwnRow(nextLocalID(), conversationID, MessageKind::location, sending, title.empty() ? "[位置]" : title);
    row.locationLat = lat;
    row.locationLng = lng;
    row.locationTitle = title;
    row.locationAddress = address;
    const std::int64_t id = row.id;
    // The title and address are moved away here, so the row must have taken its copies first.
    richSends_[id] = RichSend{.kind = RichSend::Kind::location,
                              .conversationID = conversationID,
                              .lat = lat,
                              .lng = lng,
                              .title = std::move(title),
                              .address = std::move(address)};
    applyReplay({row});
    const bool kept = journalRichSend(row, richSends_[id]);
    updateConversationPreview(conversationID, "你: " + row.previewText(), now());
    if (kept) startRichSendOrFlush(id, sending);
}

} // namespace zuno

// Videos and documents picked on the device: a row at once, the file sent in a task.
#include <algorithm>
#include <cctype>

#include "app/Conversation/ConversationStore.hpp"
#include "platform/async/Background.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/media/VideoFrame.hpp"

namespace zuno {

// The row appears only after the background step has ended, with or without a copy or a still.
// Then the order is fixed: remember the send, show the row, journal it, update the list, start or
// queue.
Task<void> ConversationStore::sendVideoReal(std::int64_t conversationID, std::filesystem::path videoURL) {
    // Holds the store through the co_await below, since the code after it still uses members.
    auto self = shared_from_this();
    std::string ext = videoURL.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    logLine("[ChatMediaSend] video start conversationID=" + std::to_string(conversationID) + " pathExt=" + escapeForLog(ext));
    // Taken before the still frame, so the row keeps its place before anything sent meanwhile.
    const std::int64_t id = nextLocalID();
    const std::string clientRequestID = newClientRequestID();
    // Without a database there is no kept copy: keptFile stays empty and the task goes straight to
    // the still. The path is asked for by the same clientRequestID that the row carries.
    const auto keptFile = localDB_ ? outboxMediaFile(clientRequestID) : std::nullopt;
    // The still frame of the row, taken upright; a file without one still gets its row. The
    // private copy is made meanwhile; without it a restart finds the picked file again.
    auto taking = runInBackground([videoURL, keptFile]() -> std::optional<Bytes> {
        // The copy has its own try block, so a failure costs only a log line and the still is
        // taken anyway.
        if (keptFile) {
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
    // Decided after the wait, so it reflects the state at this moment, and only once, because the
    // row's status, its text and the branch at the end must agree.
    const bool uploading = canSendImmediately() && zunoClient_ && !mustWaitInOutbox(conversationID);
    ChatMessage row{.id = id,
                    .conversationID = conversationID,
                    .kind = MessageKind::video,
                    .owner = MessageOwner::mine,
                    .status = uploading ? MessageStatus::sending : MessageStatus::queued,
                    .text = uploading ? "[视频上传中]" : "[视频]",
                    .seq = 0,
                    .clientRequestID = clientRequestID,
                    .localPhotoData = std::move(still),
                    .videoLocalURL = videoURL};
    // Must be in place before the lines below: the journal call reads this entry, and
    // startRichSend gets nothing but the id. It names the picked file, not the private copy.
    richSends_[id] = RichSend{.kind = RichSend::Kind::video, .conversationID = conversationID, .file = videoURL};
    applyReplay({row});
    journalRichSend(row, richSends_[id], videoURL);
    updateConversationPreview(conversationID, "你: [视频]", now());
    if (uploading) startRichSend(id);
    else startOutboxFlushIfPossible();
}

// Takes an extension without its dot, in any case: "PDF" is lowered to "pdf" and gives
// application/pdf, while "gz" or an empty string matches no entry and falls through to
// application/octet-stream.
std::string ConversationStore::mimeType(std::string extension) {
    // The unsigned char parameter matters: tolower has undefined behaviour for a negative char,
    // which a non-ASCII extension can hold where char is signed.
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

// Runs straight through without suspending, unlike sendVideoReal, so the row is applied before the
// call returns.
void ConversationStore::sendDocument(std::int64_t conversationID, std::filesystem::path fileURL) {
    const std::string filename = fileURL.filename().string();
    logLine("[ChatMediaSend] document start conversationID=" + std::to_string(conversationID) +
            " filename=" + escapeForLog(filename));
    // The error_code overload does not throw. On failure it returns the largest uintmax_t, so the
    // row below takes 0 when ec is set instead of casting that value.
    std::error_code ec;
    const auto size = std::filesystem::file_size(fileURL, ec);
    // "report.PDF" gives ".PDF" and then "PDF"; "archive.tar.gz" gives only "gz", as extension()
    // starts at the last dot.
    std::string ext = fileURL.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::string mime = mimeType(ext);

    const bool uploading = canSendImmediately() && zunoClient_ && !mustWaitInOutbox(conversationID);
    ChatMessage row{.id = nextLocalID(),
                    .conversationID = conversationID,
                    .kind = MessageKind::document,
                    .owner = MessageOwner::mine,
                    .status = uploading ? MessageStatus::sending : MessageStatus::queued,
                    .text = filename,
                    .seq = 0,
                    .documentFilename = filename,
                    .documentByteSize = ec ? 0 : static_cast<std::int64_t>(size),
                    .documentMime = mime};
    const std::int64_t id = row.id;
    richSends_[id] = RichSend{.kind = RichSend::Kind::document,
                              .conversationID = conversationID,
                              .file = fileURL,
                              .mime = std::move(mime),
                              .filename = filename};
    applyReplay({row});
    journalRichSend(row, richSends_[id], fileURL);
    if (localDB_) keepOutboxCopy(id, row.clientRequestID, fileURL);
    updateConversationPreview(conversationID, "你: " + row.previewText(), now());
    if (uploading) startRichSend(id);
    else startOutboxFlushIfPossible();
}

// A location has no file, so nothing is copied or measured and the journal call gets no path.
// Otherwise the steps keep the order used for documents.
void ConversationStore::sendLocation(double lat, double lng, std::string title, std::string address, std::int64_t conversationID) {
    const bool sending = canSendImmediately() && zunoClient_ && !mustWaitInOutbox(conversationID);
    // An untitled place shows [位置] as its text while locationTitle stays empty.
    ChatMessage row{.id = nextLocalID(),
                    .conversationID = conversationID,
                    .kind = MessageKind::location,
                    .owner = MessageOwner::mine,
                    .status = sending ? MessageStatus::sending : MessageStatus::queued,
                    .text = title.empty() ? "[位置]" : title,
                    .seq = 0,
                    .locationLat = lat,
                    .locationLng = lng,
                    .locationTitle = title,
                    .locationAddress = address};
    const std::int64_t id = row.id;
    // Title and address are moved only now, after the row above has taken its own copies.
    richSends_[id] = RichSend{.kind = RichSend::Kind::location,
                              .conversationID = conversationID,
                              .lat = lat,
                              .lng = lng,
                              .title = std::move(title),
                              .address = std::move(address)};
    applyReplay({row});
    journalRichSend(row, richSends_[id]);
    updateConversationPreview(conversationID, "你: " + row.previewText(), now());
    if (sending) startRichSend(id);
    else startOutboxFlushIfPossible();
}

} // namespace zuno

// The outbox journal: every outgoing message is written to the user's database when it is made
// (a medium's bytes to private files beside it) and removed when the server acknowledges it, so
// what a person sent survives the process and goes out after a restart, once.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Storage/DatabaseError.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

namespace {

constexpr const char* tag = "[Outbox] ";

bool journaledKind(MessageKind kind) { return kind == MessageKind::text || kind == MessageKind::photo; }

// Sending rows start over after a restart; a failed one stays failed until retried, and one that
// failed for the peer's key keeps saying so.
constexpr const char* failedForTheKey = "failed_key";
std::string journalStatus(const ChatMessage& row) {
    if (row.status != MessageStatus::failed) return "queued";
    return row.keyUnconfirmed ? failedForTheKey : "failed";
}

// A kept row as it comes back: its status, and whether it failed for the peer's key.
void restoreStatus(ChatMessage& row, const std::string& status) {
    row.status = status == "failed" || status == failedForTheKey ? MessageStatus::failed : MessageStatus::queued;
    row.keyUnconfirmed = status == failedForTheKey;
}

bool isRequestID(std::string_view id) {
    return !id.empty() && id.size() <= 72 &&
           std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

// The file of a row's medium: "<request id>.bin", an album's later items "<request id>.<n>.bin".
std::string mediaFileName(const std::string& clientRequestID, std::size_t item) {
    return item == 0 ? clientRequestID + ".bin" : clientRequestID + "." + std::to_string(item) + ".bin";
}

// Kept with a medium's row: what its send needs besides the bytes. A content key of a forwarded
// medium is kept as hex, like the stored messages keep theirs.
constexpr const char* sendKinds[] = {"album", "voice", "video", "document", "location", "photo"};

std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// The kept details of a row; an empty object when there are none or they do not parse.
nlohmann::json parsedDetails(const std::string& details) {
    if (details.empty()) return nlohmann::json::object();
    try {
        auto d = nlohmann::json::parse(details);
        if (d.is_object()) return d;
    } catch (const std::exception&) {
    }
    return nlohmann::json::object();
}

// Names and paths need not be UTF-8: what cannot be written as JSON text is replaced, never thrown.
std::string dumped(const nlohmann::json& d) { return d.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string detailText(const nlohmann::json& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// How many pictures a kept album has; 0 for anything else.
std::size_t albumCount(const std::string& details) {
    auto d = parsedDetails(details);
    auto it = d.find("count");
    if (it == d.end() || !it->is_number_unsigned()) return 0;
    return std::min<std::size_t>(it->get<std::size_t>(), 64);
}

std::optional<Bytes> unhex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::optional<Bytes> readFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return std::nullopt;
    Bytes out;
    std::uint8_t buffer[64 * 1024];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return out;
}

// No room left where the row or its medium is written: the database's or a file's.
bool isStorageFull(const std::exception& e) {
    if (const auto* db = dynamic_cast<const sql::DatabaseError*>(&e)) return db->isFull();
    if (const auto* sys = dynamic_cast<const std::system_error*>(&e))
        return sys->code() == std::errc::no_space_on_device || sys->code() == std::error_code(EDQUOT, std::generic_category());
    return false;
}

// A row's private copies in the outbox folder: the medium's file and an album's later items.
void removeOutboxCopies(const std::optional<std::filesystem::path>& directory, const std::string& clientRequestID) {
    if (!directory || !isRequestID(clientRequestID)) return;
    std::error_code ec;
    std::filesystem::remove(*directory / mediaFileName(clientRequestID, 0), ec);
    const std::string items = clientRequestID + ".";
    for (std::filesystem::directory_iterator it(*directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(items) && name.ends_with(".bin")) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

} // namespace

void ConversationStore::refuseUnkeptSend(std::int64_t localID, const std::exception_ptr& cause) {
    std::string what = "unknown";
    bool full = false;
    try {
        std::rethrow_exception(cause);
    } catch (const std::exception& e) {
        what = e.what();
        full = isStorageFull(e);
    } catch (...) {
    }
    logLine(std::string(tag) + "not sending a row that could not be kept: " + escapeForLog(what));
    if (auto index = indexOfMessage(localID)) {
        messages_.modify([&](auto& v) { v[*index].status = MessageStatus::failed; });
        // Copies written for a row that is not kept would only take room until the next start;
        // a retry writes them again.
        removeOutboxCopies(outboxMediaDirectory(), messages_.get()[*index].clientRequestID);
    }
    if (uploadProgress_->contains(localID)) uploadProgress_.modify([&](auto& m) { m.erase(localID); });
    noteConnectionFailure(full ? "存储空间不足，消息未发送" : "无法保存消息，消息未发送");
}

std::optional<std::filesystem::path> ConversationStore::outboxMediaDirectory() const {
    if (!currentUserID_ || *currentUserID_ < 1) return std::nullopt;
    return paths::dataRoot() / "users" / std::to_string(*currentUserID_) / "outbox";
}

std::optional<std::filesystem::path> ConversationStore::outboxMediaFile(const std::string& clientRequestID, std::size_t item) const {
    auto directory = outboxMediaDirectory();
    if (!directory || !isRequestID(clientRequestID)) return std::nullopt;
    return *directory / mediaFileName(clientRequestID, item);
}

void ConversationStore::writeOutboxMedia(const std::filesystem::path& file, const Bytes& data) {
    paths::ensurePrivateDirectory(file.parent_path());
    paths::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

void ConversationStore::copyOutboxMedia(const std::filesystem::path& source, const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    paths::ensurePrivateDirectory(file.parent_path());
    // Written under a name no row has (swept at the next start if the process ends meanwhile),
    // then renamed: only a whole copy ever has the row's name. The folder is private throughout.
    const fs::path part = file.parent_path() / (file.filename().string() + ".part");
    paths::copyFilePrivately(source, part);
    fs::rename(part, file);
}

std::string ConversationStore::outboxDetails(const RichSend& send, const ChatMessage& row, const std::filesystem::path& source) {
    nlohmann::json d;
    d["send"] = sendKinds[static_cast<int>(send.kind)];
    if (!send.images.empty()) d["count"] = send.images.size();
    if (!source.empty()) d["source"] = source.string();
    if (send.durationMs != 0) d["durationMs"] = send.durationMs;
    if (!send.mime.empty()) d["mime"] = send.mime;
    if (!send.filename.empty()) d["filename"] = send.filename;
    if (row.documentByteSize) d["byteSize"] = *row.documentByteSize;
    if (send.kind == RichSend::Kind::location) {
        d["lat"] = send.lat;
        d["lng"] = send.lng;
        d["title"] = send.title;
        d["address"] = send.address;
    }
    if (send.forwardOf != 0) {
        d["forwardOf"] = send.forwardOf;
        d["sourceCount"] = send.sourceCount;
    }
    if (send.sourceObjectRef) d["sourceRef"] = *send.sourceObjectRef;
    if (send.sourceKey) d["sourceKey"] = hex(*send.sourceKey);
    if (row.replyPreview) d["preview"] = *row.replyPreview;
    if (row.videoLocalURL) d["videoFile"] = row.videoLocalURL->string();
    return dumped(d);
}

bool ConversationStore::journalRichSend(const ChatMessage& row, const RichSend& send, const std::filesystem::path& source) {
    if (!localDB_ || row.owner != MessageOwner::mine || !isUnsentStatus(row.status)) return true;
    DBOutboxMessage entry{.clientRequestID = row.clientRequestID,
                          .conversationID = row.conversationID,
                          .kind = std::string(messageKindRawValue(row.kind)),
                          .status = journalStatus(row),
                          .text = row.text,
                          .details = outboxDetails(send, row, source)};
    if (!send.images.empty() || !send.file.empty()) entry.mediaFile = mediaFileName(row.clientRequestID, 0);
    try {
        localDB_->insertOutboxMessage(entry);
    } catch (const std::exception&) {
        refuseUnkeptSend(row.id, std::current_exception());
        return false;
    }
    return true;
}

void ConversationStore::keepOutboxCopy(std::int64_t localID, const std::string& clientRequestID, std::filesystem::path source,
                                       std::optional<capture::RecordingFinished> recording) {
    auto file = outboxMediaFile(clientRequestID);
    if (!localDB_ || !file) return;
    spawnDetached(mainExecutor(), runOutboxCopy(weak_from_this(), localID, std::move(source), std::move(*file), std::move(recording)),
                  "[ConversationStore] outbox copy");
}

Task<void> ConversationStore::runOutboxCopy(std::weak_ptr<ConversationStore> weak, std::int64_t localID, std::filesystem::path source,
                                            std::filesystem::path file, std::optional<capture::RecordingFinished> recording) {
    if (recording) {
        // A clip is copied once the recorder has written all of it; no clip, nothing to keep.
        auto waiting = recording->wait();
        bool recorded = true;
        try {
            co_await std::move(waiting);
        } catch (const std::exception&) {
            recorded = false;
        }
        if (!recorded) co_return;
    }
    auto copying = runInBackground([source, file]() -> std::string {
        try {
            copyOutboxMedia(source, file);
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    });
    const std::string failure = co_await std::move(copying);
    if (!failure.empty()) {
        // The row still finds its file where it was picked, while it is there.
        logLine(std::string(tag) + "could not copy a medium: " + escapeForLog(failure));
        co_return;
    }
    auto store = weak.lock();
    if (store && !store->richSends_.contains(localID)) {
        // Sent or deleted while it was copied: the copy is no one's.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

bool ConversationStore::journalOutgoing(const ChatMessage& row, const std::string& mediaMime, bool mediaWritten) {
    if (!localDB_ || row.owner != MessageOwner::mine || !journaledKind(row.kind) || !isUnsentStatus(row.status)) return true;
    DBOutboxMessage entry{.clientRequestID = row.clientRequestID,
                          .conversationID = row.conversationID,
                          .kind = std::string(messageKindRawValue(row.kind)),
                          .status = journalStatus(row),
                          .text = row.kind == MessageKind::text ? row.text : std::string(),
                          .replyToMessageID = row.replyToMessageID.value_or(0)};
    // A forward's label is no reply's preview: it is kept as it was shown.
    if (row.replyPreview && !row.replyToMessageID) entry.details = dumped(nlohmann::json{{"preview", *row.replyPreview}});
    if (row.kind == MessageKind::photo) {
        // Without its bytes on disk a photo could not go out after a restart: not journaled.
        if (!mediaWritten) return true;
        entry.mediaFile = row.clientRequestID + ".bin";
        entry.mediaMime = mediaMime;
    }
    try {
        localDB_->insertOutboxMessage(entry);
    } catch (const std::exception&) {
        // Said to be sent while it could be lost with the process: it is not sent.
        refuseUnkeptSend(row.id, std::current_exception());
        return false;
    }
    return true;
}

bool ConversationStore::journalStatusChange(const ChatMessage& row) {
    // A row never journaled changes nothing here.
    if (!localDB_ || row.owner != MessageOwner::mine || !isUnsentStatus(row.status)) return true;
    try {
        return localDB_->updateOutboxStatus(row.clientRequestID, journalStatus(row));
    } catch (const std::exception& e) {
        // The row is kept; only its status is older.
        logLine(std::string(tag) + "could not record a row's status: " + escapeForLog(e.what()));
        return true;
    }
}

bool ConversationStore::journalRow(const ChatMessage& row) {
    if (!localDB_ || !isUnsentStatus(row.status)) return true;
    auto send = richSends_.find(row.id);
    if (send == richSends_.end()) {
        if (row.kind != MessageKind::photo) return journalOutgoing(row);
        // The picture is at hand already: its copy is written before the row is kept.
        auto payload = photoRetryPayload(row);
        auto file = outboxMediaFile(row.clientRequestID);
        if (!payload || !file) return true;
        try {
            writeOutboxMedia(*file, payload->data);
        } catch (const std::exception&) {
            refuseUnkeptSend(row.id, std::current_exception());
            return false;
        }
        return journalOutgoing(row, payload->mimeHint, true);
    }
    const RichSend& rich = send->second;
    if (!rich.images.empty()) {
        try {
            for (std::size_t i = 0; i < rich.images.size(); ++i) {
                auto file = outboxMediaFile(row.clientRequestID, i);
                if (!file) return true;
                writeOutboxMedia(*file, rich.images[i]);
            }
        } catch (const std::exception&) {
            refuseUnkeptSend(row.id, std::current_exception());
            return false;
        }
        return journalRichSend(row, rich);
    }
    if (rich.file.empty()) return journalRichSend(row, rich);
    if (!journalRichSend(row, rich, rich.file)) return false;
    keepOutboxCopy(row.id, row.clientRequestID, rich.file);
    return true;
}

bool ConversationStore::keptForRetry(const ChatMessage& row) { return journalStatusChange(row) || journalRow(row); }

void ConversationStore::journalRemove(const std::string& clientRequestID) {
    if (clientRequestID.empty()) return;
    if (localDB_) {
        try {
            localDB_->deleteOutboxMessage(clientRequestID);
        } catch (const std::exception& e) {
            logLine(std::string(tag) + "could not remove an acknowledged row: " + escapeForLog(e.what()));
        }
    }
    // The private copies go once their row is gone, never before.
    removeOutboxCopies(outboxMediaDirectory(), clientRequestID);
}

std::optional<std::pair<ChatMessage, ConversationStore::RichSend>>
ConversationStore::restoredRichSend(const DBOutboxMessage& entry, MessageKind kind, std::set<std::string>& keptFiles) {
    const nlohmann::json d = parsedDetails(entry.details);
    // Every read checks its type: a damaged row is dropped, never thrown out of the restore.
    auto text = [&](const char* key) { return detailText(d, key); };
    auto integer = [&](const char* key) -> std::int64_t {
        auto it = d.find(key);
        return it != d.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
    };
    auto number = [&](const char* key) -> std::optional<double> {
        auto it = d.find(key);
        if (it == d.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
    const std::string sendKind = text("send");
    const auto named = std::find(std::begin(sendKinds), std::end(sendKinds), sendKind);
    if (named == std::end(sendKinds)) return std::nullopt;

    RichSend send;
    send.kind = static_cast<RichSend::Kind>(named - std::begin(sendKinds));
    send.conversationID = entry.conversationID;
    send.durationMs = static_cast<std::int32_t>(std::clamp<std::int64_t>(integer("durationMs"), 0, 2'147'483'647));
    send.mime = text("mime");
    send.filename = text("filename");
    send.title = text("title");
    send.address = text("address");
    send.forwardOf = integer("forwardOf");
    send.sourceCount = static_cast<std::size_t>(std::clamp<std::int64_t>(integer("sourceCount"), 0, 64));
    if (auto ref = text("sourceRef"); !ref.empty()) send.sourceObjectRef = ref;
    if (auto key = text("sourceKey"); !key.empty()) {
        send.sourceKey = unhex(key);
        if (!send.sourceKey) return std::nullopt;
    }

    ChatMessage row{.id = nextLocalID(),
                    .conversationID = entry.conversationID,
                    .kind = kind,
                    .owner = MessageOwner::mine,
                    .text = entry.text,
                    .seq = 0,
                    .clientRequestID = entry.clientRequestID};
    restoreStatus(row, entry.status);
    if (auto preview = text("preview"); !preview.empty()) row.replyPreview = preview;

    if (!entry.mediaFile.empty()) {
        if (entry.mediaFile != mediaFileName(entry.clientRequestID, 0)) return std::nullopt;
        const auto count = static_cast<std::int64_t>(albumCount(entry.details));
        if (count > 0) {
            // An album's pictures, in album order; one missing and the album cannot go out.
            for (std::int64_t i = 0; i < count; ++i) {
                keptFiles.insert(mediaFileName(entry.clientRequestID, static_cast<std::size_t>(i)));
                auto file = outboxMediaFile(entry.clientRequestID, static_cast<std::size_t>(i));
                auto data = file ? readFile(*file) : std::nullopt;
                if (!data) return std::nullopt;
                send.images.push_back(std::move(*data));
            }
            row.text = "local:album:" + std::to_string(count);
            row.localPhotoData = send.images.front();
            row.localAlbumPhotoData = send.images;
            if (auto size = photoDimensions(send.images.front())) {
                row.photoPixelWidth = size->first;
                row.photoPixelHeight = size->second;
            }
        } else {
            // The private copy, else the file it was made from while that is still there.
            std::error_code ec;
            auto file = outboxMediaFile(entry.clientRequestID);
            const std::filesystem::path source = text("source");
            if (file && std::filesystem::is_regular_file(*file, ec)) {
                send.file = *file;
                // A recording is this app's own plaintext: once copied, the recorder's file goes.
                if (send.kind == RichSend::Kind::voice && paths::isInside(paths::cacheRoot(), source))
                    std::filesystem::remove(source, ec);
            } else if (!source.empty() && std::filesystem::is_regular_file(source, ec)) {
                send.file = source;
            } else {
                return std::nullopt;
            }
        }
    }
    switch (send.kind) {
    case RichSend::Kind::voice:
        if (send.durationMs > 0) row.voiceDurationMs = send.durationMs;
        break;
    case RichSend::Kind::video:
        row.text = "[视频]";
        if (auto shown = text("videoFile"); !shown.empty()) {
            std::error_code ec;
            // The bubble plays the picked file while it is still there, else the private copy.
            row.videoLocalURL = std::filesystem::is_regular_file(shown, ec) ? std::filesystem::path(shown) : send.file;
        }
        break;
    case RichSend::Kind::document:
        row.documentFilename = send.filename;
        row.documentMime = send.mime;
        if (auto size = integer("byteSize"); size > 0) row.documentByteSize = size;
        break;
    case RichSend::Kind::location: {
        auto lat = number("lat");
        auto lng = number("lng");
        if (!lat || !lng) return std::nullopt;
        send.lat = *lat;
        send.lng = *lng;
        row.locationLat = send.lat;
        row.locationLng = send.lng;
        row.locationTitle = send.title;
        row.locationAddress = send.address;
        break;
    }
    case RichSend::Kind::album:
        if (send.images.empty() && send.forwardOf == 0) return std::nullopt;
        break;
    case RichSend::Kind::photo:
        if (send.forwardOf == 0) return std::nullopt;
        break;
    }
    if ((send.kind == RichSend::Kind::voice || send.kind == RichSend::Kind::video || send.kind == RichSend::Kind::document) &&
        send.file.empty() && !(send.sourceObjectRef && send.sourceKey))
        return std::nullopt;
    return std::pair{std::move(row), std::move(send)};
}

void ConversationStore::restoreOutbox() {
    if (!localDB_) return;
    std::vector<DBOutboxMessage> entries;
    try {
        entries = localDB_->outboxMessages();
    } catch (const std::exception& e) {
        logLine(std::string(tag) + "could not read the kept outgoing rows: " + escapeForLog(e.what()));
        return;
    }
    std::set<std::string> present;
    for (const auto& m : messages_.get()) present.insert(m.clientRequestID);
    std::set<std::string> keptFiles;
    std::vector<ChatMessage> rows;
    std::set<std::int64_t> conversations;
    for (const auto& entry : entries) {
        if (!entry.mediaFile.empty()) keptFiles.insert(entry.mediaFile);
        for (std::size_t i = 1; i < albumCount(entry.details); ++i) keptFiles.insert(mediaFileName(entry.clientRequestID, i));
        if (present.contains(entry.clientRequestID)) continue;
        const auto kind = messageKindFromRawValue(entry.kind);
        const auto details = parsedDetails(entry.details);
        if (kind && details.contains("send")) {
            auto restored = restoredRichSend(entry, *kind, keptFiles);
            if (!restored) {
                // Nothing left to send: the row goes, and says so without its content.
                logLine(std::string(tag) + "dropped a kept " + escapeForLog(entry.kind) +
                        " whose medium is gone conversationID=" + std::to_string(entry.conversationID));
                journalRemove(entry.clientRequestID);
                continue;
            }
            richSends_[restored->first.id] = std::move(restored->second);
            present.insert(restored->first.clientRequestID);
            conversations.insert(restored->first.conversationID);
            rows.push_back(std::move(restored->first));
            continue;
        }
        if (!kind || !journaledKind(*kind)) {
            journalRemove(entry.clientRequestID);
            continue;
        }
        ChatMessage row{.id = nextLocalID(),
                        .conversationID = entry.conversationID,
                        .kind = *kind,
                        .owner = MessageOwner::mine,
                        .text = entry.text,
                        .seq = 0,
                        .clientRequestID = entry.clientRequestID};
        restoreStatus(row, entry.status);
        if (entry.replyToMessageID != 0) {
            row.replyToMessageID = entry.replyToMessageID;
            row.replyPreview = replyPreview(entry.replyToMessageID, entry.conversationID);
        } else if (auto label = detailText(details, "preview"); !label.empty()) {
            row.replyPreview = label;
        }
        if (*kind == MessageKind::photo) {
            std::optional<Bytes> data;
            auto file = outboxMediaFile(entry.clientRequestID);
            if (file && entry.mediaFile == file->filename().string()) data = readFile(*file);
            if (!data) {
                // Nothing left to send: the row goes, and says so without its content.
                logLine(std::string(tag) + "dropped a kept photo whose copy is gone conversationID=" +
                        std::to_string(entry.conversationID));
                journalRemove(entry.clientRequestID);
                continue;
            }
            row.text = "[图片]";
            if (auto size = photoDimensions(*data)) {
                row.photoPixelWidth = size->first;
                row.photoPixelHeight = size->second;
            }
            row.localPhotoData = *data;
            photoRetryPayloads_[row.id] = PhotoRetryPayload{std::move(*data), entry.mediaMime.empty() ? "image/jpeg" : entry.mediaMime};
        }
        present.insert(row.clientRequestID);
        conversations.insert(row.conversationID);
        rows.push_back(std::move(row));
    }
    // Copies whose row never landed (the process ended between the two writes, or inside the
    // write of a copy) are no one's.
    if (auto directory = outboxMediaDirectory()) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(*directory, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!keptFiles.contains(name)) {
                std::error_code ignored;
                std::filesystem::remove(it->path(), ignored);
            }
        }
    }
    if (rows.empty()) return;
    logLine(std::string(tag) + "restored " + std::to_string(rows.size()) + " outgoing rows");
    applyReplay(std::move(rows));
    for (auto conversationID : conversations) refreshConversationPreview(conversationID);
    refreshPendingOutgoingCount();
    startOutboxFlushIfPossible();
}

} // namespace zuno

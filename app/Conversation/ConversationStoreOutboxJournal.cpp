// The outbox journal: every outgoing text and photo is written to the user's database when it is
// made (a photo's bytes to a private file beside it) and removed when the server acknowledges
// it, so what a person sent survives the process and goes out after a restart, once.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <system_error>

#include "app/Conversation/ConversationStore.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

namespace {

constexpr const char* tag = "[Outbox] ";

bool journaledKind(MessageKind kind) { return kind == MessageKind::text || kind == MessageKind::photo; }

// Sending rows start over after a restart; a failed one stays failed until retried.
std::string journalStatus(MessageStatus status) { return status == MessageStatus::failed ? "failed" : "queued"; }

// A media file name this store made: the request id's letters, digits and dashes, then ".bin".
bool isOwnMediaFileName(const std::string& name) {
    if (name.size() < 5 || name.size() > 80 || !name.ends_with(".bin")) return false;
    return std::all_of(name.begin(), name.end() - 4,
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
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

} // namespace

std::optional<std::filesystem::path> ConversationStore::outboxMediaDirectory() const {
    if (!currentUserID_ || *currentUserID_ < 1) return std::nullopt;
    return paths::dataRoot() / "users" / std::to_string(*currentUserID_) / "outbox";
}

std::optional<std::filesystem::path> ConversationStore::outboxMediaFile(const std::string& clientRequestID) const {
    auto directory = outboxMediaDirectory();
    const std::string name = clientRequestID + ".bin";
    if (!directory || !isOwnMediaFileName(name)) return std::nullopt;
    return *directory / name;
}

void ConversationStore::writeOutboxMedia(const std::filesystem::path& file, const Bytes& data) {
    paths::ensurePrivateDirectory(file.parent_path());
    paths::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

void ConversationStore::journalOutgoing(const ChatMessage& row, const std::string& mediaMime, bool mediaWritten) {
    if (!localDB_ || row.owner != MessageOwner::mine || !journaledKind(row.kind) || !isUnsentStatus(row.status)) return;
    DBOutboxMessage entry{.clientRequestID = row.clientRequestID,
                          .conversationID = row.conversationID,
                          .kind = std::string(messageKindRawValue(row.kind)),
                          .status = journalStatus(row.status),
                          .text = row.kind == MessageKind::text ? row.text : std::string(),
                          .replyToMessageID = row.replyToMessageID.value_or(0)};
    if (row.kind == MessageKind::photo) {
        // Without its bytes on disk a photo could not go out after a restart: not journaled.
        if (!mediaWritten) return;
        entry.mediaFile = row.clientRequestID + ".bin";
        entry.mediaMime = mediaMime;
    }
    try {
        localDB_->insertOutboxMessage(entry);
    } catch (const std::exception& e) {
        // The row still shows and sends; only a restart before the server took it would lose it.
        logLine(std::string(tag) + "could not keep an outgoing row: " + escapeForLog(e.what()));
    }
}

void ConversationStore::journalStatusChange(const ChatMessage& row) {
    if (!localDB_ || row.owner != MessageOwner::mine || !journaledKind(row.kind) || !isUnsentStatus(row.status)) return;
    try {
        localDB_->updateOutboxStatus(row.clientRequestID, journalStatus(row.status));
    } catch (const std::exception& e) {
        logLine(std::string(tag) + "could not record a row's status: " + escapeForLog(e.what()));
    }
}

void ConversationStore::journalRemove(const std::string& clientRequestID) {
    if (clientRequestID.empty()) return;
    if (localDB_) {
        try {
            localDB_->deleteOutboxMessage(clientRequestID);
        } catch (const std::exception& e) {
            logLine(std::string(tag) + "could not remove an acknowledged row: " + escapeForLog(e.what()));
        }
    }
    // The private copy goes once its row is gone, never before.
    if (auto file = outboxMediaFile(clientRequestID)) {
        std::error_code ec;
        std::filesystem::remove(*file, ec);
    }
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
        if (present.contains(entry.clientRequestID)) continue;
        const auto kind = messageKindFromRawValue(entry.kind);
        if (!kind || !journaledKind(*kind)) {
            journalRemove(entry.clientRequestID);
            continue;
        }
        ChatMessage row{.id = nextLocalID(),
                        .conversationID = entry.conversationID,
                        .kind = *kind,
                        .owner = MessageOwner::mine,
                        .status = entry.status == "failed" ? MessageStatus::failed : MessageStatus::queued,
                        .text = entry.text,
                        .seq = 0,
                        .clientRequestID = entry.clientRequestID};
        if (entry.replyToMessageID != 0) {
            row.replyToMessageID = entry.replyToMessageID;
            row.replyPreview = replyPreview(entry.replyToMessageID);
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

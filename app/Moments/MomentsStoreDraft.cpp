/*
 * Keeps the post being composed: it collects media, holds one upload row per media id, supplies
 * the files to upload and clears the draft afterwards. The draft fields, upload rows, publish
 * state and error are shared with the publish coroutine, which takes a source file, extension and
 * content type from here and reports progress through the same row function. Preview bytes without
 * a file are written to a drafts directory made on first use. Cleanup deletes nothing outside that
 * directory and passes over files listed in filesInUpload_.
 */
#include <cerrno>
#include <system_error>

#include "app/Moments/MomentsStore.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno::moments {

void MomentsStore::addDraftMedia(MomentMedia media) {
    // Media beyond maxDraftMedia is dropped without an error or a log line; a caller can tell only
    // by draftMedia not having grown.
    if (draftMedia->size() >= maxDraftMedia) return;
    publishError = std::nullopt;
    // Copied out first, because media is moved into the list below and the row and log still need
    // these values.
    const std::string id = media.id;
    const MomentMediaKind kind = media.kind;
    const bool hasPreview = media.localPreviewData.has_value();
    const bool hasFile = media.localFileURL.has_value();
    const bool formal = media.hasFormalMediaReference();
    const std::int64_t mediaFileID = media.mediaFileID;
    draftMedia.modify([&](std::vector<MomentMedia>& list) { list.push_back(std::move(media)); });
    // Media with a formal reference starts as ready, since prepareFormalDraftMedia passes it on
    // without an upload.
    updateUploadQueueItem(id, kind, formal ? MediaUploadState::ready(mediaFileID) : MediaUploadState::picked(), "");
    logLine("[MomentsPublish] draft media added localID=" + escapeForLog(id) + " kind=" + std::string(rawValue(kind)) +
            " hasPreview=" + logFlag(hasPreview) + " hasFileURL=" + logFlag(hasFile) + " formal=" + logFlag(formal) +
            " draftMediaCount=" + std::to_string(draftMedia->size()));
}

void MomentsStore::failPublish(const std::string& state, const std::string& message, const std::string& detail) {
    publishState = state;
    publishError = message;
    logLine("[MomentsPublish] " + state + ": " + escapeForLog(message) + (detail.empty() ? "" : " detail=" + escapeForLog(detail)));
}

void MomentsStore::recordDraftMediaError(const std::string& message) { failPublish("failed_blocking", message); }

void MomentsStore::beginDraftComposition() {
    // Uploads of a running publish still write to these rows, so the queue must not be emptied
    // under them.
    if (publishState.get() == "posting") return;
    uploadQueueItems = std::vector<MomentUploadQueueItem>{};
    publishError = std::nullopt;
    logLine("[MomentsPublish] begin draft composition cleared upload queue");
}

void MomentsStore::updateUploadQueueItem(const std::string& id, MomentMediaKind kind, MediaUploadState state,
                                         std::string detail) {
    // Built before state and detail are moved into the row.
    const std::string line = "[MomentsUploadQueue] localID=" + escapeForLog(id) + " kind=" + std::string(rawValue(kind)) +
                             " state=" + escapeForLog(state.description()) + " detail=" + escapeForLog(detail);
    MomentUploadQueueItem row{id, kind, std::move(state), std::move(detail)};
    uploadQueueItems.modify([&](std::vector<MomentUploadQueueItem>& rows) {
        for (auto& existing : rows) {
            if (existing.id == row.id) {
                existing = std::move(row);
                // Leaves the lambda only, so an updated row is logged just like an added one.
                return;
            }
        }
        rows.push_back(std::move(row));
    });
    logLine(line);
}

// The path is stored only once the directory has been prepared, so a throw leaves draftDirectory_
// empty and the next call tries again under a new name.
const std::filesystem::path& MomentsStore::draftDirectory() {
    if (draftDirectory_.empty()) {
        // Under the data root, which clearing the caches never touches.
        auto dir = paths::dataRoot() / "MomentDrafts" / SendDraft::newClientMsgID();
        paths::ensurePrivateDirectory(dir);
        draftDirectory_ = std::move(dir);
    }
    return draftDirectory_;
}

bool MomentsStore::isDraftFileInUse(const std::filesystem::path& file) const {
    if (filesInUpload_.contains(file)) return true;
    for (const auto& item : draftMedia.get())
        if (item.localFileURL && *item.localFileURL == file) return true;
    return false;
}

void MomentsStore::removeDraftFiles(const std::vector<MomentMedia>& items) {
    if (draftDirectory_.empty()) return;
    for (const auto& item : items) {
        // Only direct children of the drafts directory are deleted; a draft may also point at a
        // file elsewhere, which stays.
        if (!item.localFileURL || item.localFileURL->parent_path() != draftDirectory_) continue;
        if (filesInUpload_.contains(*item.localFileURL)) continue;
        std::error_code ignored;
        std::filesystem::remove(*item.localFileURL, ignored);
    }
}

void MomentsStore::resetDraft() {
    // Copied before the list is cleared, because the files to delete are found through it.
    const auto dropped = draftMedia.get();
    draftText = std::string();
    draftMedia = std::vector<MomentMedia>{};
    draftVisibility = MomentVisibility::friends;
    selectedViewerIDs = std::set<std::int64_t>{};
    draftLocation = std::string();
    draftTopic = std::string();
    publishError = std::nullopt;
    removeDraftFiles(dropped);
}

std::string MomentsStore::fileExtension(const MomentMedia& media) {
    if (media.localFileURL) {
        auto ext = media.localFileURL->extension().string();
        // The extension comes with its dot: "a.png" gives "png", while "a." gives just "." and
        // falls through to the MIME type.
        if (ext.size() > 1) return ext.substr(1);
    }
    if (media.mimeType) {
        const std::string& type = *media.mimeType;
        if (type == "image/png") return "png";
        if (type == "image/heic") return "heic";
        if (type == "image/webp") return "webp";
        if (type == "video/quicktime") return "mov";
        if (type == "video/mp4") return "mp4";
    }
    return media.kind == MomentMediaKind::video ? "mp4" : "jpg";
}

std::string MomentsStore::uploadContentType(const MomentMedia& media) {
    if (media.mimeType) return *media.mimeType;
    return media.kind == MomentMediaKind::video ? "video/mp4" : "image/jpeg";
}

std::filesystem::path MomentsStore::materializeUploadSource(const MomentMedia& media) {
    if (media.localFileURL) return *media.localFileURL;
    // prepareFormalDraftMedia catches this and reports it as an unavailable media source.
    if (!media.localPreviewData) throw std::system_error(ENOENT, std::generic_category(), "fileNoSuchFile");
    // A plaintext copy in the private drafts directory; the publish removes it when its upload ends.
    auto file = draftDirectory() / (SendDraft::newClientMsgID() + "." + fileExtension(media));
    const Bytes& bytes = *media.localPreviewData;
    paths::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return file;
}

} // namespace zuno::moments

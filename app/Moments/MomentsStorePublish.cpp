/*
 * Turns the draft into a post on the server. Publishing checks the draft, sets the state to
 * "posting", uploads media that has no formal reference yet, sends text, media and viewers, and
 * then puts a local copy at the front of the moments list and clears the draft. The state string
 * also acts as the lock against a second publish. Failures are recorded through failPublish and
 * return nullopt, leaving the draft in place for another try. Each upload holds a lease on its
 * source file, which cleanup elsewhere in the store respects.
 */
#include <exception>

#include "app/Moments/MomentsDebugDescription.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno::moments {

namespace {

// Removes an upload source written for one attempt once that attempt ends, whatever the outcome.
class UploadSourceLease {
public:
    // Registers the file as in use. The set is held by reference, so the store must outlive the
    // lease; the coroutine's self sees to that.
    UploadSourceLease(std::multiset<std::filesystem::path>& inUse, std::filesystem::path file, bool temporary)
        : inUse_(inUse), file_(std::move(file)), temporary_(temporary) {
        inUse_.insert(file_);
    }
    ~UploadSourceLease() {
        // Erasing by iterator removes a single entry. Erasing by value would also drop the entries
        // of other leases on the same file.
        if (auto it = inUse_.find(file_); it != inUse_.end()) inUse_.erase(it);
        // A file that belongs to the draft stays on disk, so a failed publish can be tried again.
        if (!temporary_) return;
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }
    // A copy would release the same entry and delete the same file twice.
    UploadSourceLease(const UploadSourceLease&) = delete;
    UploadSourceLease& operator=(const UploadSourceLease&) = delete;

private:
    std::multiset<std::filesystem::path>& inUse_;
    std::filesystem::path file_;
    bool temporary_;
};
} // namespace

// Rethrows the error to sort it by type: a MomentPublishError supplies its own message, and
// anything else goes through shownDescription.
std::string MomentsStore::publishFailureMessage(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const MomentPublishError& e) {
        return e.message();
    } catch (...) {
        return shownDescription(std::current_exception());
    }
}

// Returns the draft's media in order, each with a formal reference. It works on a copy of the
// list, uploads one item at a time and throws at the first failure. Results exist only in the
// returned vector; draftMedia itself is not changed.
Task<std::vector<MomentMedia>> MomentsStore::prepareFormalDraftMedia() {
    auto self = shared_from_this();
    const std::vector<MomentMedia> items = draftMedia.get();
    std::vector<MomentMedia> prepared;
    prepared.reserve(items.size());
    for (const auto& item : items) {
        // Already uploaded, so its existing reference is reused.
        if (item.hasFormalMediaReference()) {
            prepared.push_back(item);
            continue;
        }
        auto uploader = mediaUploader_;
        if (!uploader) throw MomentPublishError::mediaUploaderUnavailable();
        logLine("[MomentsPublish] media upload start localID=" + escapeForLog(item.id) +
                " kind=" + std::string(rawValue(item.kind)) + " formal=false");
        std::filesystem::path source;
        try {
            source = materializeUploadSource(item);
        } catch (...) {
            throw MomentPublishError::mediaSourceUnavailable(shownDescription(std::current_exception()));
        }
        // Without a localFileURL, the source is a copy just written from the preview bytes, so the
        // lease deletes it. The lease ends with this loop pass, by success or by throw.
        UploadSourceLease lease(filesInUpload_, source, !item.localFileURL.has_value());
        // Puts the row back to picked, clearing a failure left by an earlier attempt.
        updateUploadQueueItem(item.id, item.kind, MediaUploadState::picked(), "");

        // The listener is handed to the uploader, so it holds the store weakly and does not keep
        // it alive.
        std::weak_ptr<MomentsStore> weak = self;
        // Reports still queued when the pipeline writes the row's final state are stale.
        auto settled = std::make_shared<bool>(false);
        // Reports are posted to the main executor instead of touching the rows directly. The id
        // and kind are captured by value because a posted report can run after this loop pass has
        // ended.
        MediaUploadStateListener onState = [weak, settled, id = item.id, kind = item.kind](const MediaUploadState& state) {
            asio::post(mainExecutor(), [weak, settled, id, kind, state] {
                auto store = weak.lock();
                if (store && !*settled) store->updateUploadQueueItem(id, kind, state, "");
            });
        };
        const std::int32_t fileType = item.kind == MomentMediaKind::video ? 2 : 1;
        MediaUploadResult result;
        std::exception_ptr failure;
        try {
            result = co_await uploader->enqueue(source, fileType, 3, uploadContentType(item), fileExtension(item),
                                                "moment-" + SendDraft::newClientMsgID(), std::move(onState));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            *settled = true;
            try {
                // A MomentPublishError goes on to publish unchanged; any other error falls through
                // to be logged and wrapped.
                std::rethrow_exception(failure);
            } catch (const MomentPublishError&) {
                throw;
            } catch (...) {
            }
            // The log keeps the whole cause; the row and the sheet show it without what may be private.
            logLine("[MomentsPublish] media upload failed localID=" + escapeForLog(item.id) +
                    " error=" + escapeForLog(debugDescription(failure)));
            auto error = MomentPublishError::mediaUploadFailed(shownDescription(failure));
            updateUploadQueueItem(item.id, item.kind, MediaUploadState::failedPermanent(error.message()), error.message());
            throw error;
        }
        // All three values are needed, because publish copies them into the item sent to the
        // server.
        if (result.mediaFileID == 0 || result.momentEnvelope.empty() || result.headerVersion == 0)
            throw MomentPublishError::invalidUploadResult();
        *settled = true;
        // Starts from the draft item so that its id and preview bytes survive. The local post can
        // then show the image at once, and hydrateRemoteImagePreviews skips it.
        MomentMedia formal = item;
        formal.mediaFileID = result.mediaFileID;
        formal.momentEnvelope = result.momentEnvelope;
        formal.headerVersion = result.headerVersion;
        prepared.push_back(std::move(formal));
        updateUploadQueueItem(item.id, item.kind, result.state, "");
        logLine("[MomentsPublish] media upload succeeded localID=" + escapeForLog(item.id) +
                " mediaFileID=" + std::to_string(result.mediaFileID) +
                " headerVersion=" + std::to_string(result.headerVersion));
    }
    co_return prepared;
}

// Returns the new post, or nullopt once the reason is in publishError. A call refused because
// another is running leaves publishError untouched.
Task<std::optional<Moment>> MomentsStore::publish(bool forceUploadFailure) {
    auto self = shared_from_this();
    // One publish at a time: a second one would post the same draft twice.
    if (publishState.get() == "posting") {
        logLine("[MomentsPublish] refused stateBefore=posting");
        co_return std::nullopt;
    }
    publishError = std::nullopt;
    logLine("[MomentsPublish] start textChars=" + std::to_string(unicode::graphemeCount(draftText.get())) +
            " mediaCount=" + std::to_string(draftMedia->size()) + " visibility=" +
            std::string(rawValue(draftVisibility.get())) + " hasRuntimePublisher=" + logFlag(momentPublisher_ != nullptr) +
            " hasUploader=" + logFlag(mediaUploader_ != nullptr) + " stateBefore=" + publishState.get());
    if (!validateVisibility()) {
        failPublish("failed_blocking", "请选择可见范围联系人");
        co_return std::nullopt;
    }
    // Either text or media is enough; text made only of whitespace counts as none.
    if (unicode::isBlank(draftText.get()) && draftMedia->empty()) {
        failPublish("failed_blocking", "请输入文字或添加媒体后再发布");
        co_return std::nullopt;
    }
    if (forceUploadFailure) {
        failPublish("failed_retryable", "强制媒体上传失败：forceUploadFailure=true");
        co_return std::nullopt;
    }
    auto publisher = momentPublisher_;
    if (!publisher) {
        failPublish("failed_blocking", "朋友圈运行时不可用：moment_runtime_unavailable");
        co_return std::nullopt;
    }
    // There is no await between the check for "posting" above and this line, so another call on
    // the same thread cannot slip in between.
    publishState = std::string("posting");
    logLine("[MomentsPublish] state posting");

    std::vector<MomentMedia> prepared;
    std::exception_ptr failure;
    try {
        prepared = co_await prepareFormalDraftMedia();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        failPublish("failed_blocking", publishFailureMessage(failure), debugDescription(failure));
        co_return std::nullopt;
    }

    // The draft as it is now is what goes out and what the local post shows.
    const std::string text = draftText.get();
    const MomentVisibility visibility = draftVisibility.get();
    const std::set<std::int64_t> viewers = selectedViewerIDs.get();
    const std::string location = draftLocation.get();
    const std::string topic = draftTopic.get();
    std::vector<MomentMediaItem> items;
    items.reserve(prepared.size());
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        MomentMediaItem item;
        // Positions start at 1: three items get 1, 2 and 3.
        item.sortOrder = static_cast<std::int32_t>(i + 1);
        item.mediaType = prepared[i].kind == MomentMediaKind::video ? 2 : 1;
        item.mediaFileID = prepared[i].mediaFileID;
        item.momentEnvelope = prepared[i].momentEnvelope;
        item.headerVersion = prepared[i].headerVersion;
        items.push_back(std::move(item));
    }
    std::vector<std::int64_t> include;
    std::vector<std::int64_t> exclude;
    // Selected viewers go into at most one list. For other visibilities both stay empty, even if a
    // selection remains in the draft.
    if (visibility == MomentVisibility::partialAllow) include.assign(viewers.begin(), viewers.end());
    if (visibility == MomentVisibility::partialDeny) exclude.assign(viewers.begin(), viewers.end());

    PostMomentResult result;
    try {
        std::vector<std::int64_t> noTags;
        result = co_await publisher->publish(text, std::move(items), momentVisibilityForZunoCore(visibility), include,
                                             exclude, noTags, noTags);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Marked retryable, unlike the upload failure above, which is reported as blocking.
        failPublish("failed_retryable", "发布到服务端失败：" + shownDescription(failure), debugDescription(failure));
        co_return std::nullopt;
    }
    logLine("[MomentsPublish] postMoment succeeded momentID=" + std::to_string(result.momentID) +
            " mediaCount=" + std::to_string(prepared.size()));

    Moment posted;
    posted.id = result.momentID;
    posted.authorID = currentUserID_;
    posted.author = displayName(currentUserID_, "我");
    posted.text = text;
    // The request used its own items, so prepared is still whole here and can be moved.
    posted.media = std::move(prepared);
    posted.visibility = visibility;
    posted.allowedViewerIDs = std::set<std::int64_t>(include.begin(), include.end());
    posted.deniedViewerIDs = std::set<std::int64_t>(exclude.begin(), exclude.end());
    posted.isMine = true;
    posted.createdAt = result.createdAt;
    if (!unicode::isBlank(location)) posted.location = location;
    if (!unicode::isBlank(topic)) posted.topic = topic;
    // Inserted as a copy, since posted is also the return value.
    moments.modify([&](std::vector<Moment>& list) { list.insert(list.begin(), posted); });
    resetDraft();
    // Set after the draft is cleared: leaving "posting" allows the next publish, which must not
    // find the old draft.
    publishState = std::string("posted");
    logLine("[MomentsPublish] state posted momentID=" + std::to_string(result.momentID));
    co_return posted;
}

} // namespace zuno::moments

/*
 * Bridges the moments store to the network client and the two media queues through abstract
 * interfaces, so the store can run against substitutes. Each adapter class is local to this
 * translation unit, shares ownership of one target and forwards calls to it; the factories at the
 * bottom are how outside code gets one. A factory turns a null target into a null interface
 * pointer, so an adapter built here has a target and its methods dereference it without a check.
 */
#include "app/Moments/MomentsServices.hpp"

#include "core/Media/MediaDownloadQueue.hpp"
#include "core/Media/MediaUploadQueue.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno::moments {

namespace {

// Each method is a coroutine that reaches `client_` through `this`, so whoever awaits a task must
// keep the adapter alive until it finishes. The adapter in turn keeps the client alive.
class ClientMomentsService final : public MomentsServing {
public:
    explicit ClientMomentsService(std::shared_ptr<ZunoClient> client) : client_(std::move(client)) {}
    Task<MomentFeedPage> listFeed(std::int64_t beforeAt, std::int32_t limit) override {
        co_return co_await client_->listFeed(beforeAt, limit);
    }
    Task<MomentFeedPage> listMine(std::int64_t beforeAt, std::int32_t limit) override {
        co_return co_await client_->listMine(beforeAt, limit);
    }
    Task<void> deleteMoment(std::int64_t momentID) override { co_await client_->deleteMoment(momentID); }
    Task<void> likeMoment(std::int64_t momentID) override { co_await client_->likeMoment(momentID); }
    Task<void> unlikeMoment(std::int64_t momentID) override { co_await client_->unlikeMoment(momentID); }
    // `text` is taken by value so that the coroutine frame owns it; a reference could dangle once
    // the caller's string is gone while the call is suspended.
    Task<PostMomentCommentResult> postComment(std::int64_t momentID, std::string text) override {
        co_return co_await client_->postComment(momentID, std::move(text));
    }
    Task<std::vector<std::int64_t>> listMomentLikers(std::int64_t momentID) override {
        co_return co_await client_->listMomentLikers(momentID);
    }
    Task<std::vector<MomentCommentSummary>> listMomentComments(std::int64_t momentID) override {
        co_return co_await client_->listMomentComments(momentID);
    }

private:
    std::shared_ptr<ZunoClient> client_;
};

class QueueMediaUploader final : public MomentMediaUploading {
public:
    explicit QueueMediaUploader(std::shared_ptr<MediaUploadQueue> queue) : queue_(std::move(queue)) {}
    // The path, strings and listener are owned by the coroutine frame and then moved on, so the
    // caller may drop its own copies as soon as it has the task.
    Task<MediaUploadResult> enqueue(std::filesystem::path url, std::int32_t fileType, std::int32_t scope,
                                    std::string contentType, std::string fileExt, std::string clientRequestID,
                                    MediaUploadStateListener onState) override {
        co_return co_await queue_->enqueue(std::move(url), fileType, scope, std::move(contentType), std::move(fileExt),
                                           std::move(clientRequestID), std::move(onState));
    }

private:
    std::shared_ptr<MediaUploadQueue> queue_;
};

class QueueMediaDownloader final : public MomentMediaDownloading {
public:
    explicit QueueMediaDownloader(std::shared_ptr<MediaDownloadQueue> queue) : queue_(std::move(queue)) {}
    // A plain call, not a coroutine: the queue's task record comes back at once. `process` is the
    // awaited half and names the file by the same `mediaFileID`.
    MediaDownloadTask enqueue(std::int64_t mediaFileID, std::int64_t momentID, std::string remoteURL,
                              MediaDownloadPriority priority) override {
        return queue_->enqueue(mediaFileID, momentID, std::move(remoteURL), priority);
    }
    Task<std::filesystem::path> process(std::int64_t mediaFileID) override {
        co_return co_await queue_->process(mediaFileID);
    }

private:
    std::shared_ptr<MediaDownloadQueue> queue_;
};

} // namespace

std::shared_ptr<MomentsServing> momentsServing(std::shared_ptr<ZunoClient> client) {
    // Without this check the store would get a non-null service that fails on first use; null lets
    // it test for a missing service.
    if (!client) return nullptr;
    return std::make_shared<ClientMomentsService>(std::move(client));
}
std::shared_ptr<MomentMediaUploading> momentMediaUploading(std::shared_ptr<MediaUploadQueue> queue) {
    if (!queue) return nullptr;
    return std::make_shared<QueueMediaUploader>(std::move(queue));
}
std::shared_ptr<MomentMediaDownloading> momentMediaDownloading(std::shared_ptr<MediaDownloadQueue> queue) {
    if (!queue) return nullptr;
    return std::make_shared<QueueMediaDownloader>(std::move(queue));
}

} // namespace zuno::moments

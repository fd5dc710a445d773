#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Media/MediaDownloadPriority.hpp"
#include "core/Media/MediaDownloadTask.hpp"
#include "core/Media/MediaUploadResult.hpp"
#include "core/Media/MediaUploadState.hpp"
#include "core/Network/Api/MomentRecords.hpp"
#include "core/Runtime/MomentsRuntime.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {
class ZunoClient;
class MediaUploadQueue;
class MediaDownloadQueue;
} // namespace zuno

// The four seams through which the moments store reaches the server and the media queues. Each
// adapter passes arguments, results and errors through unchanged.
namespace zuno::moments {

using zuno::MomentsRuntimePublishing;

// The moment calls of the server.
class MomentsServing {
public:
    virtual ~MomentsServing() = default;
    virtual Task<MomentFeedPage> listFeed(std::int64_t beforeAt, std::int32_t limit) = 0;
    virtual Task<MomentFeedPage> listMine(std::int64_t beforeAt, std::int32_t limit) = 0;
    virtual Task<void> deleteMoment(std::int64_t momentID) = 0;
    virtual Task<void> likeMoment(std::int64_t momentID) = 0;
    virtual Task<void> unlikeMoment(std::int64_t momentID) = 0;
    virtual Task<PostMomentCommentResult> postComment(std::int64_t momentID, std::string text) = 0;
    virtual Task<std::vector<std::int64_t>> listMomentLikers(std::int64_t momentID) = 0;
    virtual Task<std::vector<MomentCommentSummary>> listMomentComments(std::int64_t momentID) = 0;
};

// Uploads one media file of a post. `onState` may be called on any thread.
class MomentMediaUploading {
public:
    virtual ~MomentMediaUploading() = default;
    virtual Task<MediaUploadResult> enqueue(std::filesystem::path url, std::int32_t fileType, std::int32_t scope,
                                            std::string contentType, std::string fileExt, std::string clientRequestID,
                                            MediaUploadStateListener onState) = 0;
};

// Downloads and decrypts one media file of a listed post.
class MomentMediaDownloading {
public:
    virtual ~MomentMediaDownloading() = default;
    virtual MediaDownloadTask enqueue(std::int64_t mediaFileID, std::int64_t momentID, std::string remoteURL,
                                      MediaDownloadPriority priority) = 0;
    virtual Task<std::filesystem::path> process(std::int64_t mediaFileID) = 0;
};

// The session's objects behind the seams; none for none.
std::shared_ptr<MomentsServing> momentsServing(std::shared_ptr<ZunoClient> client);
std::shared_ptr<MomentMediaUploading> momentMediaUploading(std::shared_ptr<MediaUploadQueue> queue);
std::shared_ptr<MomentMediaDownloading> momentMediaDownloading(std::shared_ptr<MediaDownloadQueue> queue);

} // namespace zuno::moments

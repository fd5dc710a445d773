#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Media/MediaCryptoServicing.hpp"
#include "core/Media/MediaPresignedUploading.hpp"
#include "core/Media/MediaUploadClient.hpp"
#include "core/Media/MediaUploadResult.hpp"
#include "core/Media/MediaUploadState.hpp"

namespace zuno {

struct MediaUploadQueueParts;

// Carries one local media file to the server's object storage: encrypt, hash and measure the
// encrypted body, presign (which is also the instant-upload check), PUT, confirm, and one read
// of the processing status when the server is not done yet. Keeps no state between calls, so
// any number of uploads may run at once; each reports its steps to its listeners.
class MediaUploadQueue {
public:
    // `uploader` defaults to a URLSessionMediaPresignedUploader.
    MediaUploadQueue(std::shared_ptr<MediaUploadClient> client, std::shared_ptr<MediaCryptoServicing> crypto,
                     std::shared_ptr<MediaPresignedUploading> uploader = nullptr, std::int32_t readyStatus = 4,
                     std::int32_t processingStatus = 3, MediaUploadStateListener onState = {});

    // Returns when the server holds the file ready or accepted for processing; otherwise throws
    // the failing step's error. Each state goes to `onState` first, then to the queue's
    // listener. The call keeps what it needs alive, so the queue may be dropped meanwhile.
    Task<MediaUploadResult> enqueue(std::filesystem::path url, std::int32_t fileType, std::int32_t scope,
                                    std::string contentType, std::string fileExt, std::string clientRequestID,
                                    MediaUploadStateListener onState = {});

private:
    std::shared_ptr<const MediaUploadQueueParts> parts_;
};

} // namespace zuno

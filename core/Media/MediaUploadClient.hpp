/*
 * Declares the requests an upload awaits in order, presign first and confirm after the body is
 * stored; the status request follows only when the confirm answer settles nothing.
 */
#pragma once
#include <cstdint>
#include <string>

#include "core/Network/Api/MediaRecords.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {

// The three server calls of one presigned upload.
class MediaUploadClient {
public:
    virtual ~MediaUploadClient() = default;
    virtual Task<MediaPresignResult> presignMedia(MediaPresignRequest request) = 0;
    virtual Task<MediaStatusResult> confirmMedia(std::int64_t id, std::int64_t sizeBytes, std::string contentType,
                                                 std::string sha256) = 0;
    virtual Task<MediaStatusResult> mediaStatus(std::int64_t id) = 0;
};

} // namespace zuno

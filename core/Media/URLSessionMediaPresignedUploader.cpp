/*
 * Sends a local file to a presigned address with a single HTTP PUT and judges the outcome by the
 * status code alone.
 */
#include "core/Media/URLSessionMediaPresignedUploader.hpp"

#include <utility>

#include "core/Messaging/ZunoError.hpp"
#include "platform/net/HttpFileUpload.hpp"

namespace zuno {

Task<void> URLSessionMediaPresignedUploader::upload(std::filesystem::path fileURL, std::string to,
                                                    std::string contentType, Progress progress) {
    HttpFileUploadRequest request;
    request.method = "PUT";
    request.url = std::move(to);
    request.headers.emplace_back("Content-Type", std::move(contentType));
    // Only the path is passed on, so the file must exist until the request has finished.
    request.bodyFile = std::move(fileURL);
    HttpOptions options;
    options.timeout = timeout_;
    const HttpResponse response = co_await performHttpFileUpload(std::move(request), options);
    if (response.status < 200 || response.status > 299)
        throw ZunoError::network("media upload HTTP " + std::to_string(response.status));
    // Calling an empty std::function would throw, so progress is optional.
    if (progress) progress(1.0);
}

} // namespace zuno

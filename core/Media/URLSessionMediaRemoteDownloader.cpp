/*
 * Fetches a whole body with one GET and reports progress only at the start and after a successful
 * answer.
 */
#include "core/Media/URLSessionMediaRemoteDownloader.hpp"

#include "core/Messaging/ZunoError.hpp"

namespace zuno {

Task<Bytes> URLSessionMediaRemoteDownloader::download(std::string url, Progress progress) {
    if (progress) progress(0.0);
    HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    HttpResponse response = co_await performHttp(std::move(request), options_);
    if (response.status < 200 || response.status > 299)
        throw ZunoError::network("media download HTTP " + std::to_string(response.status));
    if (progress) progress(1.0);
    // The body is a member of the response, so without the move it would be copied.
    co_return std::move(response.body);
}

} // namespace zuno

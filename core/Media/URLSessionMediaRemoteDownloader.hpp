#pragma once
#include "core/Media/MediaRemoteDownloading.hpp"
#include "platform/net/HttpClient.hpp"

namespace zuno {

// A plain HTTP GET of the whole body, with no credentials. A status outside 200-299 fails with
// ZunoError::network("media download HTTP <status>"); transport errors pass through.
class URLSessionMediaRemoteDownloader : public MediaRemoteDownloading {
public:
    // Bodies are held whole in memory, so they still get a cap, above the HTTP client's default.
    static constexpr std::size_t defaultBodyLimit = 256 * 1024 * 1024;

    explicit URLSessionMediaRemoteDownloader(HttpOptions options = defaultOptions()) : options_(options) {}

    Task<Bytes> download(std::string url, Progress progress) override;

    static HttpOptions defaultOptions() {
        HttpOptions o;
        o.bodyLimit = defaultBodyLimit;
        return o;
    }

private:
    HttpOptions options_;
};

} // namespace zuno

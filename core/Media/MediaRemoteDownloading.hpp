#pragma once
#include <functional>
#include <string>

#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Fetches one encrypted media body. `progress` takes a fraction 0.0 ... 1.0 and may be called
// on any thread.
class MediaRemoteDownloading {
public:
    using Progress = std::function<void(double)>;
    virtual ~MediaRemoteDownloading() = default;
    virtual Task<Bytes> download(std::string url, Progress progress) = 0;
};

} // namespace zuno

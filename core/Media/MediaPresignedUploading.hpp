#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "platform/async/Asio.hpp"

namespace zuno {

// The HTTP upload of a local file to a presigned address.
class MediaPresignedUploading {
public:
    using Progress = std::function<void(double)>;
    virtual ~MediaPresignedUploading() = default;
    virtual Task<void> upload(std::filesystem::path fileURL, std::string to, std::string contentType,
                              Progress progress) = 0;
};

} // namespace zuno

#pragma once
#include <chrono>

#include "core/Media/MediaPresignedUploading.hpp"

namespace zuno {

// A PUT of the file, streamed from disk, with only "Content-Type" set: the presigned address
// carries its own authority, so no session token goes with it. A status outside 200-299 fails
// with ZunoError::network("media upload HTTP <status>"); transport errors pass through as they
// come. Progress is reported once, with 1.0, after the server accepted the body.
class URLSessionMediaPresignedUploader : public MediaPresignedUploading {
public:
    explicit URLSessionMediaPresignedUploader(std::chrono::milliseconds timeout = std::chrono::seconds(60))
        : timeout_(timeout) {}

    Task<void> upload(std::filesystem::path fileURL, std::string to, std::string contentType, Progress progress) override;

private:
    std::chrono::milliseconds timeout_;
};

} // namespace zuno

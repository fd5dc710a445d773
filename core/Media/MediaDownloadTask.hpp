#pragma once
#include <cstdint>
#include <string>

#include "core/Media/MediaDownloadPriority.hpp"
#include "core/Media/MediaDownloadState.hpp"

namespace zuno {

// One file the download queue knows, keyed by the server's media file id. Only the priority
// and the state ever change; `id` survives a priority change.
struct MediaDownloadTask {
    std::string id = newID();
    std::int64_t mediaFileID = 0;
    std::int64_t momentID = 0;
    std::string remoteURL;
    MediaDownloadPriority priority = MediaDownloadPriority::backgroundPrefetch;
    MediaDownloadState state;

    // A random UUID in canonical upper-case form (8-4-4-4-12 hex digits).
    static std::string newID();

    bool operator==(const MediaDownloadTask&) const = default;
};

} // namespace zuno

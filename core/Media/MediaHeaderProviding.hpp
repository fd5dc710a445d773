#pragma once
#include <cstdint>

#include "core/Network/Api/MediaRecords.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {

// The server's stored header or moment envelope of a media file.
class MediaHeaderProviding {
public:
    virtual ~MediaHeaderProviding() = default;
    virtual Task<MediaHeaderResult> mediaHeader(std::int64_t mediaFileID, std::int64_t momentID) = 0;
};

} // namespace zuno

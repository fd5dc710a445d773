#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// A picked photo to send. `mimeHint` is the picker's type; the tiers always go up as JPEG.
struct PhotoUploadRequest {
    std::int64_t conversationID = 0;
    Bytes pickerSourceData;
    std::string mimeHint;
    // The message's client id, so a repeated send is answered with the first one; empty: a new id.
    std::string clientMsgID{};
    bool operator==(const PhotoUploadRequest&) const = default;
};

// Several encoded photos sent as one album message, in album order.
struct PhotoAlbumUploadRequest {
    std::int64_t conversationID = 0;
    std::vector<Bytes> imageDataList;
    // As for a photo: the album's client id, so a repeated send is answered with the first one.
    std::string clientMsgID{};
    bool operator==(const PhotoAlbumUploadRequest&) const = default;
};

// A picked video to send. `mimeHint` is carried along; the export always goes up as MP4.
struct VideoUploadRequest {
    std::int64_t conversationID = 0;
    std::filesystem::path videoURL;
    std::string mimeHint = "video/mp4";
    std::string clientMsgID{};
    bool operator==(const VideoUploadRequest&) const = default;
};

} // namespace zuno

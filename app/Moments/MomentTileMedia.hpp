#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// What the tiles, the grid and the preview read of one picture or video of a post.
struct MomentTileMedia {
    std::string id;
    bool isVideo = false;
    std::optional<std::string> duration{};  // a ready text such as "0:10"
    std::string caption{};
    std::shared_ptr<const Bytes> previewData{};  // the picture to draw; never fetched here

    bool operator==(const MomentTileMedia& o) const {
        return id == o.id && isVideo == o.isVideo && duration == o.duration && caption == o.caption &&
               previewData == o.previewData;
    }
};

} // namespace zuno

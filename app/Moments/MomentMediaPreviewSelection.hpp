#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/Moments/MomentTileMedia.hpp"

namespace zuno {

// What opens the full-screen preview: a post's media and the tapped one. Every selection gets a
// new id, so tapping the same tile again opens the preview afresh.
struct MomentMediaPreviewSelection {
    std::string id;
    std::vector<MomentTileMedia> media;
    int index = 0;
    std::optional<std::string> title{};

    MomentMediaPreviewSelection(std::vector<MomentTileMedia> media, int index, const std::string& postText);

    // The post's first non-empty line with its blanks squeezed to single spaces; none when that
    // line holds only blanks or there is no line.
    static std::optional<std::string> titleFor(const std::string& postText);
};

} // namespace zuno

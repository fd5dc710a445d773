/*
 * Maps a post's media to the smaller record the tiles draw, one by one and in the same order.
 */
#include "app/Moments/MomentTileAdapter.hpp"

#include "app/Conversation/Bubbles/PictureCache.hpp"

namespace zuno {

MomentTileMedia momentTileMedia(const moments::MomentMedia& media) {
    MomentTileMedia tile{media.id, media.kind == moments::MomentMediaKind::video, media.duration, media.caption, {}};
    // A video, a picture without local data or one that does not decode keeps a null previewData;
    // the tile is still returned.
    if (!tile.isVideo && media.localPreviewData)
        if (auto picture = decodePicture(*media.localPreviewData)) tile.previewData = picture->bytes;
    return tile;
}

std::vector<MomentTileMedia> momentTileMedia(const std::vector<moments::MomentMedia>& media) {
    std::vector<MomentTileMedia> out;
    out.reserve(media.size());
    for (const auto& m : media) out.push_back(momentTileMedia(m));
    return out;
}

} // namespace zuno

#pragma once
#include <vector>

#include "app/Moments/MomentTileMedia.hpp"
#include "app/Moments/MomentsModels.hpp"

namespace zuno {

// What the tiles draw of a post's media. A picture's bytes are shared through the decoded
// picture cache, so a redraw of a long feed neither copies nor decodes them again.
MomentTileMedia momentTileMedia(const moments::MomentMedia& media);
std::vector<MomentTileMedia> momentTileMedia(const std::vector<moments::MomentMedia>& media);

} // namespace zuno

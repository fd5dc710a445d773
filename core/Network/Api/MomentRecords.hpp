#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

// Who may see a moment; the raw values travel on the wire.
enum class MomentVisibility : std::int32_t {
    public_ = 0,
    friends = 1,
    private_ = 2,
    partialAllow = 3,
    partialDeny = 4,
};

inline std::optional<MomentVisibility> momentVisibilityFromRaw(std::int32_t raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<MomentVisibility>(raw);
}
inline std::int32_t rawValue(MomentVisibility v) { return static_cast<std::int32_t>(v); }

// One picture or video of a post. The file id, envelope and header version travel apart from the
// inline fields, in parallel lists at the end of the request.
struct MomentMediaItem {
    std::int32_t sortOrder = 0;
    std::int32_t mediaType = 0;
    std::int64_t mediaFileID = 0;
    Bytes momentEnvelope;
    std::int32_t headerVersion = 0;
    std::string url;
    std::string coverURL;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t durationSecs = 0;
    std::int64_t videoID = 0;
    bool operator==(const MomentMediaItem&) const = default;
};

struct PostMomentRequest {
    std::string text;
    std::vector<MomentMediaItem> media;
    MomentVisibility visibility = MomentVisibility::friends;
    std::vector<std::int64_t> includeUserIDs;
    std::vector<std::int64_t> excludeUserIDs;
    std::vector<std::int64_t> includeTagIDs;
    std::vector<std::int64_t> excludeTagIDs;
    bool operator==(const PostMomentRequest&) const = default;
};

struct PostMomentResult {
    std::int64_t momentID = 0;
    Date createdAt;
    bool operator==(const PostMomentResult&) const = default;
};

struct MomentMediaSummary {
    std::int64_t momentID = 0;
    std::int32_t sortOrder = 0;
    std::int32_t mediaType = 0;
    std::string url;
    std::int64_t mediaFileID = 0;
    bool operator==(const MomentMediaSummary&) const = default;
};

struct MomentSummary {
    std::int64_t momentID = 0;
    std::int64_t authorID = 0;
    std::string text;
    std::int64_t likeCount = 0;
    std::int64_t commentCount = 0;
    Date createdAt;
    std::vector<MomentMediaSummary> mediaItems;
    // Who may see the post, when the server appends it after the creation time (an unknown value
    // reads as none); to the post's author it also names the chosen viewers.
    std::optional<MomentVisibility> visibility;
    std::vector<std::int64_t> includeUserIDs;
    std::vector<std::int64_t> excludeUserIDs;
    bool operator==(const MomentSummary&) const = default;
};

struct MomentCommentSummary {
    std::int64_t commentID = 0;
    std::int64_t momentID = 0;
    std::int64_t authorID = 0;
    std::int32_t commentType = 0;
    std::string text;
    Date createdAt;
    bool operator==(const MomentCommentSummary&) const = default;
};

struct PostMomentCommentResult {
    std::int64_t commentID = 0;
    Date createdAt;
    bool operator==(const PostMomentCommentResult&) const = default;
};

// A page of the moments feed and the cursor of the next one (0 when none).
using MomentFeedPage = std::pair<std::vector<MomentSummary>, std::int64_t>;

} // namespace zuno

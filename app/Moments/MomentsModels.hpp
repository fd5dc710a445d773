#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/Moments/CommentKind.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Date.hpp"

// The app's own moments records. They live in their own namespace because the core has a
// visibility enumeration of the same name with wire values.
namespace zuno::moments {

using zuno::CommentKind;

// Who may see a post.
enum class MomentVisibility { public_, friends, private_, partialAllow, partialDeny };

inline constexpr std::array<MomentVisibility, 5> allMomentVisibilities{
    MomentVisibility::public_, MomentVisibility::friends, MomentVisibility::private_, MomentVisibility::partialAllow,
    MomentVisibility::partialDeny};

std::string_view rawValue(MomentVisibility visibility) noexcept;
// Exact and case-sensitive; any other text is none.
std::optional<MomentVisibility> momentVisibilityFromRaw(std::string_view raw) noexcept;
std::string_view title(MomentVisibility visibility) noexcept;
// The two cases that need a chosen list of contacts.
bool requiresPicker(MomentVisibility visibility) noexcept;

enum class MomentMediaKind { image, video };

std::string_view rawValue(MomentMediaKind kind) noexcept;
std::optional<MomentMediaKind> momentMediaKindFromRaw(std::string_view raw) noexcept;

enum class VideoPlaybackState { ready, locked };

// One picture or video of a post.
struct MomentMedia {
    std::string id;
    MomentMediaKind kind = MomentMediaKind::image;
    std::optional<std::string> duration;
    std::string caption;
    std::optional<Bytes> localPreviewData;
    std::optional<std::filesystem::path> localFileURL;
    std::optional<std::string> mimeType;
    std::int64_t mediaFileID = 0;
    std::string remotePath;
    Bytes momentEnvelope;
    std::int32_t headerVersion = 0;

    // An uploaded server file that a post can carry without a new upload.
    bool hasFormalMediaReference() const noexcept {
        return mediaFileID != 0 && !momentEnvelope.empty() && headerVersion != 0;
    }
    bool operator==(const MomentMedia&) const = default;
};

struct MomentComment {
    std::int64_t id = 0;
    CommentKind kind = CommentKind::text;
    std::string author;
    std::string text;
    std::optional<std::string> replyTo;
    Date createdAt = Date::now();
    bool operator==(const MomentComment&) const = default;
};

// One post.
struct Moment {
    std::int64_t id = 0;
    std::int64_t authorID = 0;
    std::string author;
    std::string text;
    std::vector<MomentMedia> media;
    // None when the server's list did not say: no label claims one.
    std::optional<MomentVisibility> visibility = MomentVisibility::friends;
    std::set<std::int64_t> allowedViewerIDs;
    std::set<std::int64_t> deniedViewerIDs;
    std::int64_t likes = 0;
    std::vector<MomentComment> comments;
    bool isMine = false;
    bool uploadFailed = false;
    Date createdAt;
    std::optional<std::string> location;
    std::optional<std::string> topic;
    bool isLiked = false;
    std::vector<std::string> likedBy;
    bool operator==(const Moment&) const = default;
};

// The media grid of a post.
namespace MomentMediaLayout {
int columns(int count) noexcept;
// "count:7|columns:3|rows:3+3+1".
std::string snapshot(int count);
} // namespace MomentMediaLayout

} // namespace zuno::moments

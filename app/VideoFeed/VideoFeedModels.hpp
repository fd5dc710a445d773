#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Moments/CommentKind.hpp"

namespace zuno {

// One entry of the short-video feed. Entries made on this device carry negative ids, so they
// never meet a server id.
struct ShortVideo {
    std::int64_t id = 0;
    std::string author;
    std::string description;
    std::string duration;  // "0:28"; empty for server entries
    std::optional<std::string> playlistURL;
    long likes = 0;
    long comments = 0;
    bool forceKey403 = false;  // starting it always takes the key-denied path
    bool liked = false;

    bool operator==(const ShortVideo&) const = default;
};

// The playback phase of the feed's current entry. Nothing plays a video: the phases are the
// steps a player would walk.
enum class VideoPlaybackPhase { idle, loadingPlaylist, fetchingKey, buffering, playing, paused, seeking, ended, failedSkip };

std::string_view rawValue(VideoPlaybackPhase phase) noexcept;
std::optional<VideoPlaybackPhase> videoPlaybackPhaseFromRaw(std::string_view raw) noexcept;

// The stage of the simulated upload.
enum class UploadStage { draft, encoding, presigning, uploading, confirming, transcoding, ready, failedRetryable, failedBlocking };

std::string_view rawValue(UploadStage stage) noexcept;
std::optional<UploadStage> uploadStageFromRaw(std::string_view raw) noexcept;

struct VideoComment {
    std::int64_t id = 0;
    CommentKind kind = CommentKind::text;
    std::string author;
    std::string text;

    bool operator==(const VideoComment&) const = default;
};

// What one run of the simulated upload did; the seconds are a fixed figure, nothing is timed.
struct UploadAutomationResult {
    std::vector<UploadStage> stages;
    bool insertedIntoFeed = false;
    double elapsedSeconds = 0;

    bool operator==(const UploadAutomationResult&) const = default;
};

} // namespace zuno

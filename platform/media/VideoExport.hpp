#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/VideoAsset.hpp"

namespace zuno::media {

enum class VideoExportPreset {
    // H.264 fitted into 480 by 360 (either way round, never enlarged), AAC when there is sound.
    mediumQuality,
};

enum class VideoExportStatus { completed, failed };

struct VideoExportOutcome {
    VideoExportStatus status = VideoExportStatus::failed;
    std::optional<std::string> error; // why it failed, when known
};

// Re-encodes a video file to MP4. The output keeps the first video track's preferred transform
// and carries the first video track and the first audio track of the source.
class VideoExportSession {
public:
    // Nothing when the asset is no media file this exporter can read.
    static std::unique_ptr<VideoExportSession> create(const VideoAsset& asset, VideoExportPreset preset);
    ~VideoExportSession();
    VideoExportSession(const VideoExportSession&) = delete;
    VideoExportSession& operator=(const VideoExportSession&) = delete;

    // Blocking: writes the whole file, so run it on the background pool. One export per session.
    VideoExportOutcome exportMP4(const std::filesystem::path& outputFile);

    // The size the preset gives a picture of the given stored size (even numbers, at least 2).
    static VideoSize targetSize(VideoExportPreset preset, int width, int height);

private:
    struct Impl;
    explicit VideoExportSession(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace zuno::media

#pragma once
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace zuno::media {

// A plane transform in the graphics convention: (x, y) becomes (a·x + c·y + tx, b·x + d·y + ty),
// with y pointing down. A track's preferred transform turns its stored picture upright.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const AffineTransform&) const = default;
};

struct VideoSize {
    double width = 0;
    double height = 0;
    bool operator==(const VideoSize&) const = default;
};

// The size turned by the transform's linear part; the translation has no effect, and the
// result may be negative.
VideoSize applyTransform(VideoSize size, const AffineTransform& t);

// A video file that cannot be read, decoded or written.
class VideoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct VideoTrack {
    int streamIndex = 0;
    VideoSize naturalSize;              // the stored picture, in pixels
    AffineTransform preferredTransform; // identity when the file gives none
    bool operator==(const VideoTrack&) const = default;
};

// A video file by address. Making one reads nothing; each load opens and reads the file and
// throws VideoError when it cannot. The file is only ever read.
class VideoAsset {
public:
    explicit VideoAsset(std::filesystem::path file) : file_(std::move(file)) {}
    const std::filesystem::path& file() const { return file_; }

    // The video tracks in file order (cover pictures are none).
    std::vector<VideoTrack> loadVideoTracks() const;
    // Seconds; not a number when the file does not know its length.
    double loadDurationSeconds() const;

private:
    std::filesystem::path file_;
};

} // namespace zuno::media

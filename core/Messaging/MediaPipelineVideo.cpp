// Video processing of the media pipeline: export to MP4, first-frame thumbnail, display size and
// duration from the source, then one chunked upload of the exported bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>

#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Messaging/MediaPipeline.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Messaging/StrippedThumb.hpp"
#include "core/Messaging/VideoMeasures.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/Background.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/VideoAsset.hpp"
#include "platform/media/VideoExport.hpp"
#include "platform/media/VideoFrame.hpp"

namespace zuno {

namespace {

constexpr std::int32_t videoKind = 5;
// The export counts for 0.3 of the progress, the upload for the remaining 0.7.
constexpr double exportShare = 0.3;
constexpr double uploadShare = 0.7;

// The private directory the export is written into; removed with everything in it when the
// call ends, whichever way it ends.
class ScratchDirectory {
public:
    ScratchDirectory() : path_(paths::makeTempDirectory()) {}
    ~ScratchDirectory() { remove(); }
    // A copy would name the same directory, and whichever object died first would delete the files
    // under the other.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Called early once the export is in memory, and again by the destructor. The second call
    // finds nothing to remove, which remove_all does not treat as an error; the error_code
    // overload keeps file system errors from throwing out of the destructor.
    void remove() noexcept {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
};

Bytes readWholeFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "read exported video");
    Bytes out;
    struct stat st{};
    // The size only saves reallocations. The loop below reads until end of file, so a failed fstat
    // or a size of 0 still gives the full content.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before it delivered anything, so the same read is
            // tried again.
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno, and the exception has to carry the
            // read's error.
            const int e = errno;
            ::close(fd);
            throw std::system_error(e, std::generic_category(), "read exported video");
        }
        // A read may return fewer bytes than the buffer holds, so only the first n are appended.
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

struct SourceMeasures {
    Bytes strippedThumb;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t durationMs = 0;
};

// Everything taken from the source file. Each failure falls back to its default: no frame gives
// an empty thumbnail, no track a size of 0 by 0, an unknown length 0 ms.
SourceMeasures measureSource(const media::VideoAsset& asset) {
    SourceMeasures m;
    // Each lookup has its own try block, so one that fails does not cost the others: a video whose
    // first frame cannot be decoded still gets its size and duration.
    try {
        m.strippedThumb = StrippedThumb::build(media::copyFirstVideoFrame(asset, true));
    } catch (const std::exception&) {
    }
    std::optional<media::VideoTrack> track;
    try {
        auto tracks = asset.loadVideoTracks();
        // Only the first video track decides the display size; further tracks are not looked at.
        if (!tracks.empty()) track = tracks.front();
    } catch (const std::exception&) {
    }
    const media::VideoSize natural = track ? track->naturalSize : media::VideoSize{};
    const std::optional<media::AffineTransform> transform =
        track ? std::optional<media::AffineTransform>(track->preferredTransform) : std::nullopt;
    std::tie(m.width, m.height) = VideoMeasures::displaySize(natural, transform);
    double seconds = 0;
    try {
        seconds = asset.loadDurationSeconds();
    } catch (const std::exception&) {
    }
    m.durationMs = VideoMeasures::durationMs(seconds);
    return m;
}

} // namespace

// Runs strictly in sequence: open, export, measure, read back, upload. The blocking steps go to
// the background pool, and their lambdas hold shared pointers, so the asset, exporter and output
// path stay alive for as long as a job uses them. Failing to export ends the call, while failing
// to measure only leaves defaults in the result.
Task<MediaPipelineResult> MediaPipeline::processVideo(std::filesystem::path videoURL, std::int64_t conversationID,
                                                      MediaProgress progress) {
    const std::shared_ptr<ZunoClient> client = strongClient();
    auto asset = std::make_shared<const media::VideoAsset>(std::move(videoURL));

    auto opening = runInBackground(
        [asset] { return media::VideoExportSession::create(*asset, media::VideoExportPreset::mediumQuality); });
    std::shared_ptr<media::VideoExportSession> exporter = co_await std::move(opening);
    if (!exporter) throw ZunoError::payload("MediaPipeline: AVAssetExportSession unavailable");

    // Created only after the exporter is known to exist. Being a local of the coroutine, it is
    // also cleaned up when the export or the read throws.
    ScratchDirectory scratch;
    const auto output = std::make_shared<const std::filesystem::path>(scratch.path() /
                                                                      (SendDraft::newClientMsgID() + ".mp4"));
    auto exporting = runInBackground([exporter, output] { return exporter->exportMP4(*output); });
    const media::VideoExportOutcome outcome = co_await std::move(exporting);
    if (outcome.status != media::VideoExportStatus::completed)
        throw ZunoError::payload("MediaPipeline: export failed: " + outcome.error.value_or("unknown"));
    // The export reports no steps of its own: progress jumps to 0.3 once it has completed.
    if (progress) progress(exportShare);

    auto measuring = runInBackground([asset] { return measureSource(*asset); });
    SourceMeasures measures = co_await std::move(measuring);
    auto reading = runInBackground([output] { return readWholeFile(*output); });
    Bytes exported = co_await std::move(reading);
    // The bytes are in memory now, so the file need not take up disk space for the length of the
    // upload.
    scratch.remove();

    Bytes key = ChaChaBlobCrypto::generateContentKey();
    ChunkedUploader uploader(client);
    // Takes its own copy of the exported bytes for the result, before the upload below moves the
    // original away.
    PhotoSizeOutput size{"", exported, measures.width, measures.height};
    MediaProgress uploadProgress;
    // Maps the upload's 0 to 1 onto the rest of the bar: half uploaded gives 0.3 + 0.7 * 0.5 =
    // 0.65.
    if (progress) uploadProgress = [&progress](double f) { progress(exportShare + uploadShare * f); };
    // Read before the move into the upload, after which the vector's size no longer tells the
    // video's length.
    const auto byteSize = static_cast<std::int64_t>(exported.size());
    std::string mime = "video/mp4";
    Bytes thumb = serverThumbnail(measures.strippedThumb);
    std::optional<Bytes> uploadKey = key;
    auto uploaded = co_await uploader.upload(std::move(exported), conversationID, videoKind, std::move(mime),
                                             std::move(thumb), std::move(uploadProgress), std::move(uploadKey));

    MediaPipelineResult result;
    result.pairedSizes.emplace_back(std::move(size), std::move(uploaded.result));
    result.contentKey = std::move(key);
    result.strippedThumb = std::move(measures.strippedThumb);
    result.width = measures.width;
    result.height = measures.height;
    result.byteSize = byteSize;
    result.durationMs = measures.durationMs;
    co_return result;
}

} // namespace zuno

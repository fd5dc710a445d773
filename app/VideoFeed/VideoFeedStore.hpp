#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/VideoFeed/VideoFeedModels.hpp"
#include "core/Network/Api/SocialRecords.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

class ZunoClient;

// The two server calls the feed makes; the signed-in client answers them.
class VideoFeedService {
public:
    virtual ~VideoFeedService() = default;
    virtual Task<VideoFeedPage> videoFeed(std::int64_t cursor, std::int32_t limit) = 0;
    virtual Task<void> likeVideo(std::int64_t videoID) = 0;
};

// The short-video tab's state: pages of the server's feed, the current entry and its playback
// phase, the window of live players, refused keys, likes with rollback, the playback rate, the
// comment sheet's flag and the simulated upload. Main thread only; it plays nothing, has no
// timers and persists nothing.
class VideoFeedStore : public ObservableObject, public std::enable_shared_from_this<VideoFeedStore> {
public:
    static constexpr std::int32_t pageLimit = 20;

    explicit VideoFeedStore(std::optional<std::vector<ShortVideo>> videos = std::nullopt);

    Published<std::vector<ShortVideo>> videos{this};
    // Never clamped: it may lie past the end of an empty list.
    Published<long> currentIndex{this, 0};
    Published<VideoPlaybackPhase> phase{this, VideoPlaybackPhase::idle};
    Published<std::set<std::int64_t>> livePlayerIDs{this};
    // One line per refused playback key, oldest first; never trimmed.
    Published<std::vector<std::string>> securityLogs{this};
    Published<bool> commentsOpen{this, false};
    Published<double> playbackRate{this, 1.0};
    Published<UploadStage> uploadStage{this, UploadStage::draft};
    // A snake-case code or the description of a failed feed request.
    Published<std::optional<std::string>> loadError{this};
    Published<bool> isLoading{this, false};

    // Four fixed entries no operation reads.
    static const std::vector<ShortVideo>& sampleVideos();

    // The client of the signed-in session; none clears it.
    void setZunoClient(std::shared_ptr<ZunoClient> client);
    void setService(std::shared_ptr<VideoFeedService> service) { service_ = std::move(service); }

    // Loads one page of the feed; `reset` starts again from the first page.
    Task<void> loadFeed(bool reset);
    void startCurrent(int keyStatus = 200);
    void skipToNext();
    void selectVideo(long index);
    // Likes the current entry at once and on the server; taken back when the server refuses it
    // or there is no client to send it.
    void doubleTapLike();
    void openComments() { commentsOpen = true; }
    void longPressBegan() { playbackRate = 2.0; }
    void longPressEnded() { playbackRate = 1.0; }
    // Fixed figures: nothing is timed.
    double firstPlayElapsedMilliseconds(int keyStatus);
    double swipeToNextElapsedMilliseconds();

    // The simulated upload: walks the stages, failing at `forceNetworkFailureAt` when given; a
    // run that reaches "ready" puts a new local entry at the head of the feed.
    UploadAutomationResult runUpload90sVideo(std::optional<UploadStage> forceNetworkFailureAt = std::nullopt);
    UploadAutomationResult resumeUploadAfterFailure() { return runUpload90sVideo(std::nullopt); }

private:
    const ShortVideo* current() const;
    void updateLivePlayers();
    void rollBackLike(std::int64_t videoID, const std::string& code);
    static Task<void> sendLike(std::shared_ptr<VideoFeedStore> store, std::int64_t videoID);

    std::shared_ptr<VideoFeedService> service_;
    std::int64_t cursor_ = 0;
    // Entries made on this device count down from -1.
    std::int64_t nextLocalID_ = -1;
};

} // namespace zuno

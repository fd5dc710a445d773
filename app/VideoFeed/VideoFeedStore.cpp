/*
 * Holds the feed's observable state and carries changes between the server, the list and the
 * playback phase. A successful load fills the list, recomputes the live window and starts the
 * current entry; selecting another entry repeats the last two steps for the new index. Likes are
 * applied locally first and undone by id when the request fails. The list and the index are
 * separate values, so looking up the current entry includes a bounds check.
 */
#include "app/VideoFeed/VideoFeedStore.hpp"

#include <algorithm>
#include <exception>

#include "app/Components/LocalizedError.hpp"
#include "app/VideoFeed/VideoFeedRules.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"

namespace zuno {

namespace {

// Adapts the client to the service interface by forwarding both calls; it owns a share of the
// client, so the client lives at least as long as the adapter.
class ClientVideoFeedService final : public VideoFeedService {
public:
    explicit ClientVideoFeedService(std::shared_ptr<ZunoClient> client) : client_(std::move(client)) {}
    Task<VideoFeedPage> videoFeed(std::int64_t cursor, std::int32_t limit) override {
        co_return co_await client_->videoFeed(cursor, limit);
    }
    Task<void> likeVideo(std::int64_t videoID) override { co_await client_->likeVideo(videoID); }

private:
    std::shared_ptr<ZunoClient> client_;
};

} // namespace

VideoFeedStore::VideoFeedStore(std::optional<std::vector<ShortVideo>> initial) {
    if (initial) videos = std::move(*initial);
    // Run even without initial entries, so the window agrees with the list from the start.
    updateLivePlayers();
}

const std::vector<ShortVideo>& VideoFeedStore::sampleVideos() {
    static const std::vector<ShortVideo> samples{
        {4001, "张三", "周末爬山好开心 #户外", "0:28", std::nullopt, 32000, 528, false, false},
        {4002, "李四", "城市夜景", "1:10", std::nullopt, 120, 9, false, false},
        {4003, "王五", "key denied fixture", "0:15", std::nullopt, 0, 0, true, false},
        {4004, "赵七", "next", "0:20", std::nullopt, 0, 0, false, false},
    };
    return samples;
}

void VideoFeedStore::setZunoClient(std::shared_ptr<ZunoClient> client) {
    // A new adapter replaces the old one. Requests already running keep the service they copied
    // and finish on it.
    service_ = client ? std::make_shared<ClientVideoFeedService>(std::move(client)) : nullptr;
}

// The result points into the list, so it must not be used after the list changes. It is null when
// the index lies outside the list, as with an empty feed.
const ShortVideo* VideoFeedStore::current() const {
    const auto& list = videos.get();
    const long index = currentIndex.get();
    if (index < 0 || index >= static_cast<long>(list.size())) return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

// Reads the list and the index as they are at the call, so callers change those first.
void VideoFeedStore::updateLivePlayers() { livePlayerIDs = livePlayerWindow(videos.get(), currentIndex.get()); }

Task<void> VideoFeedStore::loadFeed(bool reset) {
    // Clearing comes before the check for a service, so a reset without a client leaves an empty
    // feed and an error.
    if (reset) {
        cursor_ = 0;
        videos = std::vector<ShortVideo>{};
        currentIndex = 0;
    }
    // The local copy keeps the service alive across the await, even if the client is replaced
    // meanwhile.
    auto service = service_;
    if (!service) {
        loadError = std::string("video_client_unavailable");
        co_return;
    }
    isLoading = true;
    VideoFeedPage page;
    std::exception_ptr failure;
    try {
        page = co_await service->videoFeed(cursor_, pageLimit);
    } catch (...) {
        // The exception is kept rather than handled here, so the loading flag is cleared in one
        // place for both outcomes.
        failure = std::current_exception();
    }
    isLoading = false;
    if (failure) {
        // The cursor is left alone on failure, so a later load without a reset asks for the same
        // page again.
        loadError = localizedDescription(failure);
        updateLivePlayers();
        co_return;
    }
    // The pager keys its pages by id: an item whose id is already listed is left out.
    std::vector<ShortVideo> list = reset ? std::vector<ShortVideo>{} : videos.get();
    // With 1 and 2 listed, a page of 2, 3, 3 adds just one 3: inserting an id reports success only
    // the first time, which also catches repeats within the page.
    std::set<std::int64_t> listed;
    for (const auto& v : list) listed.insert(v.id);
    for (const auto& item : page.first)
        if (listed.insert(item.id).second) list.push_back(shortVideo(item));
    videos = std::move(list);
    cursor_ = page.second;
    loadError = std::nullopt;
    updateLivePlayers();
    if (!videos.get().empty()) startCurrent(200);
}

// A status of 200 walks through to playing unless the entry forces a refusal. Otherwise the
// refusal is logged, the phase becomes failedSkip and the index moves on by one; the phase stays
// failedSkip until the next start.
void VideoFeedStore::startCurrent(int keyStatus) {
    phase = VideoPlaybackPhase::loadingPlaylist;
    phase = VideoPlaybackPhase::fetchingKey;
    const ShortVideo* entry = current();
    const bool forced = entry && entry->forceKey403;
    if (keyStatus == 200 && !forced) {
        phase = VideoPlaybackPhase::buffering;
        phase = VideoPlaybackPhase::playing;
        return;
    }
    if (entry) {
        const std::string line = keyDeniedLogLine(entry->id);
        securityLogs.modify([&](auto& logs) { logs.push_back(line); });
    }
    phase = VideoPlaybackPhase::failedSkip;
    skipToNext();
}

void VideoFeedStore::skipToNext() {
    // The last entry has no successor: with four entries and index 3, 4 >= 4 returns and the index
    // stays. An empty list returns here as well.
    if (currentIndex.get() + 1 >= static_cast<long>(videos.get().size())) return;
    currentIndex = currentIndex.get() + 1;
    updateLivePlayers();
}

void VideoFeedStore::selectVideo(long index) {
    // Selecting the entry that is already current is ignored, so its playback phases do not start
    // over.
    if (index < 0 || index >= static_cast<long>(videos.get().size()) || index == currentIndex.get()) return;
    currentIndex = index;
    updateLivePlayers();
    startCurrent(200);
}

void VideoFeedStore::doubleTapLike() {
    const ShortVideo* entry = current();
    // An entry already liked returns here, so a second double tap neither counts twice nor sends
    // another request.
    if (!entry || entry->liked) return;
    // The id and position are copied out before the list is modified, as the entry pointer refers
    // into that list.
    const std::int64_t id = entry->id;
    const auto at = static_cast<std::size_t>(currentIndex.get());
    videos.modify([&](auto& list) {
        list[at].liked = true;
        list[at].likes += 1;
    });
    // The task gets its own share of the store; shared_from_this requires the store to be owned by
    // a shared pointer.
    spawnDetached(mainExecutor(), sendLike(shared_from_this(), id), "[VideoFeed]");
}

Task<void> VideoFeedStore::sendLike(std::shared_ptr<VideoFeedStore> store, std::int64_t videoID) {
    // The client as it is when the task runs; a like that cannot be sent is not kept.
    auto service = store->service_;
    if (!service) {
        store->rollBackLike(videoID, "video_client_unavailable");
        co_return;
    }
    bool refused = false;
    try {
        co_await service->likeVideo(videoID);
    } catch (const std::exception&) {
        refused = true;
    }
    if (refused) store->rollBackLike(videoID, "video_like_failed");
}

void VideoFeedStore::rollBackLike(std::int64_t videoID, const std::string& code) {
    // By id: the list may have changed since the tap.
    const auto& list = videos.get();
    const auto it = std::find_if(list.begin(), list.end(), [&](const ShortVideo& v) { return v.id == videoID; });
    // If the entry has left the list there is no count to restore, and only the error is recorded.
    if (it != list.end()) {
        const auto at = static_cast<std::size_t>(it - list.begin());
        videos.modify([&](auto& l) {
            l[at].liked = false;
            // Stops at 0: an entry loaded anew under the same id starts with 0 likes, and taking
            // one away would give -1.
            l[at].likes = std::max(0L, l[at].likes - 1);
        });
    }
    loadError = code;
}

double VideoFeedStore::firstPlayElapsedMilliseconds(int keyStatus) {
    startCurrent(keyStatus);
    return 100;
}

double VideoFeedStore::swipeToNextElapsedMilliseconds() {
    skipToNext();
    return 50;
}

// Failing at uploading gives encoding, presigning, failedRetryable and no new entry. A full run
// records six stages. Every run begins at encoding, including one that resumes after a failure.
UploadAutomationResult VideoFeedStore::runUpload90sVideo(std::optional<UploadStage> forceNetworkFailureAt) {
    UploadAutomationResult result;
    for (UploadStage stage : {UploadStage::encoding, UploadStage::presigning, UploadStage::uploading, UploadStage::confirming,
                              UploadStage::transcoding, UploadStage::ready}) {
        // An empty optional equals no stage, so without a forced failure this branch is never
        // taken; the same holds for a stage the loop does not visit, such as draft.
        if (forceNetworkFailureAt == stage) {
            uploadStage = UploadStage::failedRetryable;
            result.stages.push_back(UploadStage::failedRetryable);
            result.elapsedSeconds = 2;
            return result;
        }
        uploadStage = stage;
        result.stages.push_back(stage);
    }
    // The decrement happens after the value is used: the first entry gets -1, the next -2, so
    // local ids do not repeat within a store.
    ShortVideo entry{nextLocalID_--, "我", "uploaded", "1:30", std::nullopt, 0, 0, false, false};
    videos.modify([&](auto& list) { list.insert(list.begin(), std::move(entry)); });
    result.insertedIntoFeed = true;
    result.elapsedSeconds = 3;
    return result;
}

} // namespace zuno

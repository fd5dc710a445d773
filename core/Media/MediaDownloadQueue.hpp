#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Media/MediaDownloadDecrypting.hpp"
#include "core/Media/MediaDownloadTask.hpp"
#include "core/Media/MediaRemoteDownloading.hpp"

namespace zuno {

// Brings remote encrypted media bodies onto the device as decrypted files in a private cache
// directory. One task per media file id, kept for the queue's lifetime; files are fetched only
// when a caller asks (`process`), the priority only orders `pendingTasks`. The task table is
// guarded by one lock, never held across a wait, so any number of runs may be under way.
// Build it with std::make_shared: a run keeps its queue alive and the progress callback holds it
// weakly.
class MediaDownloadQueue : public std::enable_shared_from_this<MediaDownloadQueue> {
public:
    // An empty `cacheDirectory` means defaultCacheDirectory(), resolved at the first write.
    MediaDownloadQueue(std::shared_ptr<MediaRemoteDownloading> downloader, std::shared_ptr<MediaDownloadDecrypting> decryptor,
                       std::filesystem::path cacheDirectory = {});
    explicit MediaDownloadQueue(std::shared_ptr<MediaDownloadDecrypting> decryptor)
        : MediaDownloadQueue(nullptr, std::move(decryptor)) {}

    // "ZunoraMediaCache" in the app's private cache root.
    static std::filesystem::path defaultCacheDirectory();

    MediaDownloadTask enqueue(std::int64_t mediaFileID, std::int64_t momentID, std::string remoteURL,
                              MediaDownloadPriority priority);
    void setPriority(MediaDownloadPriority priority, std::int64_t mediaFileID);
    void cancel(std::int64_t mediaFileID);
    std::optional<MediaDownloadState> state(std::int64_t mediaFileID) const;
    // Every task not cancelled, highest priority first, then by media file id ascending.
    std::vector<MediaDownloadTask> pendingTasks() const;

    // Processes the first pending task; none when there is no pending task.
    Task<std::optional<std::filesystem::path>> processNext();
    // Downloads, decrypts and caches one file; returns the decrypted file's path.
    Task<std::filesystem::path> process(std::int64_t mediaFileID);

    // The cache file name's extension: the remote path's own when it is 1-8 ASCII letters or
    // digits, else "bin". Exposed for tests.
    static std::string cacheExtension(std::string_view remoteURL);
    // The host of an address for the log, "nil" when it has none. Exposed for tests.
    static std::string hostForLog(std::string_view remoteURL);

private:
    void updateState(MediaDownloadState state, std::int64_t mediaFileID);
    std::filesystem::path writeToCache(const Bytes& data, std::int64_t mediaFileID, std::string_view sourceURL) const;

    mutable std::mutex mutex_;
    std::map<std::int64_t, MediaDownloadTask> tasksByMediaID_;
    const std::shared_ptr<MediaRemoteDownloading> downloader_;
    const std::shared_ptr<MediaDownloadDecrypting> decryptor_;
    const std::filesystem::path cacheDirectory_;
};

} // namespace zuno

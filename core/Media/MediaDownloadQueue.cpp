/*
 * Keeps a locked table of download tasks by media file id and, for each process call, carries one
 * file through download, decryption and a write to the cache. A task must be enqueued before
 * process can run it; the run works on a copy of the entry and reports each stage back through
 * updateState. A throw from any of these stages ends in one place, which records cancelled or
 * failedRetryable and rethrows the original exception. Hosts, paths and error texts pass through
 * escapeForLog before they reach the log.
 */
#include "core/Media/MediaDownloadQueue.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <system_error>
#include <typeinfo>
#include <utility>

#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>

#include "core/Media/MediaFileError.hpp"
#include "core/Media/URLSessionMediaRemoteDownloader.hpp"
#include "platform/async/Background.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/net/NetError.hpp"

namespace zuno {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view tag = "[MediaDownloadQueue] ";

// The type of the exception being handled, demangled; call only inside a catch block.
std::string currentExceptionTypeName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return "unknown";
    int status = 0;
    // The demangler returns a malloc'd buffer, or null on failure, in which case the raw type name
    // is used; freeing null does nothing.
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type->name();
    std::free(demangled);
    return name;
}

// Rethrows the stored exception to look at its type. Cancellation arrives in two forms, Asio's
// operation_aborted and the network layer's cancelled kind; anything else counts as a failure.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        return e.code() == asio::error::operation_aborted;
    } catch (const NetError& e) {
        return e.kind == NetError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

// Keeps a piece of a remote address from shaping the cache path: separators, dots and non-ASCII
// bytes are refused. Explicit ranges are used so that the locale has no say.
bool isPlainExtension(std::string_view ext) {
    if (ext.empty() || ext.size() > 8) return false;
    return std::all_of(ext.begin(), ext.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

} // namespace

// A null downloader selects the default one, which is what the one-argument constructor relies on.
// The decryptor has no such fallback and process dereferences it, so it must not be null.
MediaDownloadQueue::MediaDownloadQueue(std::shared_ptr<MediaRemoteDownloading> downloader,
                                       std::shared_ptr<MediaDownloadDecrypting> decryptor, fs::path cacheDirectory)
    : downloader_(downloader ? std::move(downloader) : std::make_shared<URLSessionMediaRemoteDownloader>()),
      decryptor_(std::move(decryptor)), cacheDirectory_(std::move(cacheDirectory)) {}

fs::path MediaDownloadQueue::defaultCacheDirectory() { return paths::cacheRoot() / "ZunoraMediaCache"; }

std::string MediaDownloadQueue::hostForLog(std::string_view remoteURL) {
    const auto parsed = boost::urls::parse_uri_reference(remoteURL);
    if (!parsed || !parsed->has_authority()) return "nil";
    const std::string host = parsed->host_type() == boost::urls::host_type::ipv6 ? std::string(parsed->host_address())
                                                                                 : std::string(parsed->encoded_host());
    return host.empty() ? "nil" : escapeForLog(host);
}

std::string MediaDownloadQueue::cacheExtension(std::string_view remoteURL) {
    const auto parsed = boost::urls::parse_uri_reference(remoteURL);
    if (!parsed) return "bin";
    std::string last;
    // The last non-empty segment wins, so a trailing slash does not hide the name. Segments come
    // out percent-decoded and without the query: "/a/photo.JPG?x=1" gives "JPG" with its case
    // kept, while "photo.a%2Fb" decodes to the extension "a/b" and falls back to "bin".
    for (const std::string segment : parsed->segments())
        if (!segment.empty()) last = segment;
    const auto dot = last.rfind('.');
    // A leading dot marks a hidden name, not an extension, so ".mp4" alone gives "bin".
    if (dot == std::string::npos || dot == 0) return "bin";
    const std::string_view ext = std::string_view(last).substr(dot + 1);
    return isPlainExtension(ext) ? std::string(ext) : "bin";
}

// Adds a task once per media file id. For a known id the stored moment id and URL stay, and the
// priority can only rise: preview (1) lifts backgroundPrefetch (0), but backgroundPrefetch leaves
// visibleThumbnail (2) alone. The returned task is a copy, so later changes do not show in it.
MediaDownloadTask MediaDownloadQueue::enqueue(std::int64_t mediaFileID, std::int64_t momentID, std::string remoteURL,
                                              MediaDownloadPriority priority) {
    std::unique_lock lock(mutex_);
    auto it = tasksByMediaID_.find(mediaFileID);
    if (it == tasksByMediaID_.end()) {
        // Must be read before remoteURL is moved into the task below.
        const std::string host = hostForLog(remoteURL);
        MediaDownloadTask task{.mediaFileID = mediaFileID, .momentID = momentID, .remoteURL = std::move(remoteURL),
                               .priority = priority, .state = MediaDownloadState::queued()};
        tasksByMediaID_.emplace(mediaFileID, task);
        // Logging is done after the lock is released, so slow output does not hold up other
        // callers.
        lock.unlock();
        logLine(std::string(tag) + "enqueue mediaFileID=" + std::to_string(mediaFileID) + " momentID=" +
                std::to_string(momentID) + " priority=" + std::to_string(rawValue(priority)) + " host=" + host);
        return task;
    }
    if (priority > it->second.priority) {
        const MediaDownloadPriority old = it->second.priority;
        it->second.priority = priority;
        MediaDownloadTask task = it->second;
        lock.unlock();
        logLine(std::string(tag) + "priority upgrade mediaFileID=" + std::to_string(mediaFileID) +
                " old=" + std::to_string(rawValue(old)) + " new=" + std::to_string(rawValue(priority)));
        return task;
    }
    return it->second;
}

// Unlike enqueue, this can also lower the priority; an unknown id is ignored.
void MediaDownloadQueue::setPriority(MediaDownloadPriority priority, std::int64_t mediaFileID) {
    std::lock_guard lock(mutex_);
    if (auto it = tasksByMediaID_.find(mediaFileID); it != tasksByMediaID_.end()) it->second.priority = priority;
}

// Marks the entry and keeps it in the table: pendingTasks then leaves it out, and a process call
// that finds the mark throws operation_aborted.
void MediaDownloadQueue::cancel(std::int64_t mediaFileID) {
    {
        std::lock_guard lock(mutex_);
        auto it = tasksByMediaID_.find(mediaFileID);
        if (it == tasksByMediaID_.end()) return;
        it->second.state = MediaDownloadState::cancelled();
    }
    logLine(std::string(tag) + "cancelled mediaFileID=" + std::to_string(mediaFileID));
}

std::optional<MediaDownloadState> MediaDownloadQueue::state(std::int64_t mediaFileID) const {
    std::lock_guard lock(mutex_);
    auto it = tasksByMediaID_.find(mediaFileID);
    if (it == tasksByMediaID_.end()) return std::nullopt;
    return it->second.state;
}

std::vector<MediaDownloadTask> MediaDownloadQueue::pendingTasks() const {
    std::vector<MediaDownloadTask> out;
    {
        // The lock covers only the copying; sorting works on the local snapshot.
        std::lock_guard lock(mutex_);
        for (const auto& [id, task] : tasksByMediaID_)
            if (!task.state.is<MediaDownloadState::Cancelled>()) out.push_back(task);
    }
    // The map is ordered by id, so a stable sort by priority keeps ids ascending within one.
    std::stable_sort(out.begin(), out.end(),
                     [](const MediaDownloadTask& a, const MediaDownloadTask& b) { return a.priority > b.priority; });
    return out;
}

// Does nothing for an unknown id. It takes the lock itself, and the mutex is not recursive, so
// never call it with the lock held.
void MediaDownloadQueue::updateState(MediaDownloadState state, std::int64_t mediaFileID) {
    std::lock_guard lock(mutex_);
    if (auto it = tasksByMediaID_.find(mediaFileID); it != tasksByMediaID_.end()) it->second.state = std::move(state);
}

Task<std::optional<fs::path>> MediaDownloadQueue::processNext() {
    const std::vector<MediaDownloadTask> pending = pendingTasks();
    if (pending.empty()) co_return std::nullopt;
    // The lock is free between the snapshot and this call, so a task cancelled in that gap makes
    // process throw rather than return none.
    co_return co_await process(pending.front().mediaFileID);
}

// Runs one enqueued task to a cached file. An unknown id throws fileNoSuchFile and a cancelled one
// operation_aborted, both before any state change or download.
Task<fs::path> MediaDownloadQueue::process(std::int64_t mediaFileID) {
    // A run keeps its queue alive until it ends.
    const std::shared_ptr<MediaDownloadQueue> keepAlive = weak_from_this().lock();
    MediaDownloadTask task;
    {
        std::lock_guard lock(mutex_);
        auto it = tasksByMediaID_.find(mediaFileID);
        if (it == tasksByMediaID_.end()) throw MediaFileError(MediaFileError::Code::fileNoSuchFile);
        if (it->second.state.is<MediaDownloadState::Cancelled>()) {
            it->second.state = MediaDownloadState::cancelled();
            throw boost::system::system_error(asio::error::operation_aborted);
        }
        // The rest of the run reads this copy, which is why no lock is needed across the waits.
        task = it->second;
    }
    const std::string idText = std::to_string(mediaFileID);
    logLine(std::string(tag) + "process start mediaFileID=" + idText + " momentID=" + std::to_string(task.momentID));
    updateState(MediaDownloadState::resolvingURL(), mediaFileID);
    updateState(MediaDownloadState::fetchingKey(), mediaFileID);

    std::exception_ptr failure;
    std::string reason, debugDescription;
    try {
        const std::weak_ptr<MediaDownloadQueue> weakQueue = weak_from_this();
        MediaRemoteDownloading::Progress progress = [weakQueue, mediaFileID](double fraction) {
            if (const auto queue = weakQueue.lock()) queue->updateState(MediaDownloadState::downloading(fraction), mediaFileID);
        };
        // Copied, not moved out of the task, because writeToCache still needs the address for the
        // file extension.
        std::string url = task.remoteURL;
        Bytes body = co_await downloader_->download(std::move(url), std::move(progress));

        updateState(MediaDownloadState::decrypting(), mediaFileID);
        Bytes plain = co_await decryptor_->decrypt(std::move(body), mediaFileID, task.momentID);

        // Capturing by reference works because plain and task live in this coroutine's frame,
        // which stays in place while the background write is awaited.
        auto write = [this, &plain, &task, mediaFileID]() { return writeToCache(plain, mediaFileID, task.remoteURL); };
        const fs::path file = co_await runInBackground(std::move(write));

        updateState(MediaDownloadState::ready(file), mediaFileID);
        logLine(std::string(tag) + "process ready mediaFileID=" + idText + " url=" + escapeForLog(file.string()));
        co_return file;
    } catch (const std::exception& e) {
        failure = std::current_exception();
        reason = e.what();
        debugDescription = currentExceptionTypeName() + "(" + e.what() + ")";
    } catch (...) {
        // Something not derived from std::exception has no what(), so its type name serves as both
        // texts.
        failure = std::current_exception();
        reason = debugDescription = currentExceptionTypeName();
    }

    // C++ forbids co_await inside a catch handler, so the handlers only store the failure and the
    // work continues here.
    const auto cancellation = co_await asio::this_coro::cancellation_state;
    // Either sign is enough: once this coroutine has been asked to cancel, whatever error the
    // interrupted step threw is recorded as cancelled.
    if (cancellation.cancelled() != asio::cancellation_type::none || isCancellation(failure)) {
        updateState(MediaDownloadState::cancelled(), mediaFileID);
        logLine(std::string(tag) + "process cancelled mediaFileID=" + idText);
    } else {
        updateState(MediaDownloadState::failedRetryable(reason), mediaFileID);
        logLine(std::string(tag) + "process failed mediaFileID=" + idText + " error=" + escapeForLog(debugDescription));
    }
    std::rethrow_exception(failure);
}

fs::path MediaDownloadQueue::writeToCache(const Bytes& data, std::int64_t mediaFileID, std::string_view sourceURL) const {
    const fs::path directory = cacheDirectory_.empty() ? defaultCacheDirectory() : cacheDirectory_;
    // Private directory (0700) and an atomic 0600 file whose temporary sibling is removed on failure.
    paths::ensurePrivateDirectory(directory);
    // Id 42 with a ".mp4" address becomes "42.mp4"; a later run with the same id and extension
    // writes to the same path.
    const fs::path file = directory / (std::to_string(mediaFileID) + "." + cacheExtension(sourceURL));
    paths::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return file;
}

} // namespace zuno

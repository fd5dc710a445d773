// The download queue against the fake server's plain HTTP paths, with a scripted decryptor.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include "core/Media/MediaDownloadQueue.hpp"
#include "core/Media/MediaFileError.hpp"
#include "core/Media/PassthroughMediaDownloadDecryptor.hpp"
#include "core/Media/URLSessionMediaRemoteDownloader.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/core/Media/MediaTestSupport.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the same namespace as
// the type. Inside the unnamed namespace below it would not be found.
inline void PrintTo(const MediaDownloadState& s, std::ostream* os) { *os << s.description(); }

namespace {

namespace fs = std::filesystem;
using test::runTask;
using State = MediaDownloadState;
using P = MediaDownloadPriority;

// "Decrypts" by flipping every byte, so the cached file shows the decryptor ran; can fail.
class ScriptedDecryptor : public MediaDownloadDecrypting {
public:
    // One recorded call. The defaulted comparison lets a test check the ids and the bytes in one
    // expectation.
    struct Call {
        std::int64_t mediaFileID, momentID;
        Bytes data;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    bool fail = false;
    // Runs after the call is recorded and before a forced failure, so a test can sample the
    // queue's state while decryption is under way.
    std::function<void()> onDecrypt;

    Task<Bytes> decrypt(Bytes data, std::int64_t mediaFileID, std::int64_t momentID) override {
        // The bytes are copied here before the loop below changes them, so `calls` holds what was
        // downloaded, not the result.
        calls.push_back({mediaFileID, momentID, data});
        if (onDecrypt) onDecrypt();
        if (fail) throw MediaFileError(MediaFileError::Code::fileReadCorruptFile);
        // `~` works on an int, so the cast keeps the low byte: 0x0F becomes 0xF0.
        for (auto& b : data) b = static_cast<std::uint8_t>(~b);
        co_return data;
    }
};

// Gives the bytes expected on disk after the scripted decryptor ran. Flipping twice restores the
// input.
Bytes flipped(Bytes b) {
    for (auto& x : b) x = static_cast<std::uint8_t>(~x);
    return b;
}

// Wraps a downloader and hands each call's progress callback to a hook.
class ObservingDownloader : public MediaRemoteDownloading {
public:
    explicit ObservingDownloader(std::shared_ptr<MediaRemoteDownloading> inner) : inner_(std::move(inner)) {}
    std::function<void()> onStart;
    std::function<void(double)> afterProgress;
    // A copy of the queue's own callback, not of the wrapper built in `download`. It stays here
    // after the download ends, so a test can call it late.
    Progress lastProgress;

    Task<Bytes> download(std::string url, Progress progress) override {
        // The hook fires before the inner downloader is started, so it sees the state the queue
        // set before any progress was reported.
        if (onStart) onStart();
        lastProgress = progress;
        // The queue's callback runs first and the hook second, so the hook reads the state as
        // already updated by this progress value. The lambda captures `this`, so the observer must
        // live as long as the download.
        Progress observed = [this, progress](double p) {
            progress(p);
            if (afterProgress) afterProgress(p);
        };
        co_return co_await inner_->download(std::move(url), std::move(observed));
    }

private:
    std::shared_ptr<MediaRemoteDownloading> inner_;
};

// Returns only the permission bits, without the file type. A path that cannot be read gives 0,
// which fails a comparison with 0600 or 0700 instead of throwing.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// Sorted because directory iteration has no fixed order. A missing folder gives an empty list, so
// "no files" also holds when the folder was never created.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class MediaDownloadQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Status and body are read for each request, so `serve` changes the next answer without a
        // new handler. Hits are counted by the full target, including any query.
        server.handleHttp("/objects/", [this](const test::FakeHttpRequest& r) {
            std::lock_guard lock(mutex);
            ++hits[r.target];
            return test::FakeReply::http(status, body);
        });
        // Gives no reply, which keeps a download pending for as long as a test needs to cancel it.
        server.handleHttp("/silent/", [](const test::FakeHttpRequest&) { return test::FakeReply::never(); });
    }

    // Paths are passed without a leading slash; the server's base address supplies it.
    std::string url(const std::string& path) const { return server.baseURL() + path; }
    // Looking up a target that was never requested inserts it with a count of 0, so "no request"
    // can be checked like any other number.
    int hitsOf(const std::string& target) {
        std::lock_guard lock(mutex);
        return hits[target];
    }
    void serve(int s, Bytes b) {
        std::lock_guard lock(mutex);
        status = s;
        body = std::move(b);
    }

    // A queue over the real HTTP downloader (wrapped so tests can watch it).
    std::shared_ptr<MediaDownloadQueue> makeQueue(fs::path dir) {
        return std::make_shared<MediaDownloadQueue>(observer, decryptor, std::move(dir));
    }

    test::LogCapture logs;
    test::FakeServer server;
    std::mutex mutex;
    int status = 200;
    Bytes body = test::patternBytes(3000, 4);
    std::map<std::string, int> hits;
    std::shared_ptr<ScriptedDecryptor> decryptor = std::make_shared<ScriptedDecryptor>();
    std::shared_ptr<ObservingDownloader> observer =
        std::make_shared<ObservingDownloader>(std::make_shared<URLSessionMediaRemoteDownloader>());
    // Only the parent folder exists at this point. The last part is left for the queue to create,
    // so its mode and the time of its creation can be tested.
    fs::path cacheDir = paths::makeTempDirectory() / "media";
    // Members are initialised in the order they are declared, and `makeQueue` uses the observer
    // and the decryptor, so this one has to stay below them.
    std::shared_ptr<MediaDownloadQueue> queue = makeQueue(cacheDir);
};

TEST_F(MediaDownloadQueueTest, SuccessfulRunPassesThroughEveryStateAndCachesPrivately) {
    std::vector<State> seen;
    // The three hooks sample the state from inside the run: before the request, after each
    // progress value and during decryption. A state that is passed through could not be seen once
    // `process` has returned.
    observer->onStart = [&] { seen.push_back(*queue->state(9001)); };
    observer->afterProgress = [&](double) { seen.push_back(*queue->state(9001)); };
    decryptor->onDecrypt = [&] { seen.push_back(*queue->state(9001)); };

    queue->enqueue(9001, 77, url("objects/9001.jpg?X-Signature=topsecret"), P::visibleThumbnail);
    EXPECT_EQ(queue->state(9001), State::queued());
    EXPECT_FALSE(fs::exists(cacheDir)) << "nothing touches the disk before the first write";

    const fs::path file = runTask(queue->process(9001));

    EXPECT_EQ(seen, (std::vector<State>{State::fetchingKey(), State::downloading(0.0), State::downloading(1.0),
                                        State::decrypting()}));
    EXPECT_EQ(queue->state(9001), State::ready(file));
    EXPECT_EQ(file, cacheDir / "9001.jpg");
    // Flipped bytes on disk show that the decryptor's result was cached and not the downloaded
    // data.
    EXPECT_EQ(test::readFile(file), flipped(body));
    ASSERT_EQ(decryptor->calls.size(), 1u);
    EXPECT_EQ(decryptor->calls[0], (ScriptedDecryptor::Call{9001, 77, body}));

    // Private cache: directory 0700, file 0600, and no temporary sibling left behind.
    EXPECT_EQ(modeOf(cacheDir), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(namesIn(cacheDir), std::vector<std::string>{"9001.jpg"});

    // A plain GET: no credentials, the query as given.
    const auto requests = server.receivedHttp();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/objects/9001.jpg?X-Signature=topsecret");
    EXPECT_EQ(requests[0].authorization, "");

    EXPECT_TRUE(logs.contains("[MediaDownloadQueue] enqueue mediaFileID=9001 momentID=77 priority=2 host=127.0.0.1"));
    EXPECT_TRUE(logs.contains("[MediaDownloadQueue] process start mediaFileID=9001 momentID=77"));
    EXPECT_TRUE(logs.contains("[MediaDownloadQueue] process ready mediaFileID=9001 url=" + file.string()));
    // Goes through every captured line, not only the three above, so neither the query's value nor
    // the remote path may appear in a log message.
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find("topsecret"), std::string::npos) << line;
        EXPECT_EQ(line.find("/objects/"), std::string::npos) << line;
    }
}

TEST_F(MediaDownloadQueueTest, DefaultCacheDirectoryIsThePrivateCacheNotTheSharedTemp) {
    EXPECT_EQ(MediaDownloadQueue::defaultCacheDirectory(), paths::cacheRoot() / "ZunoraMediaCache");
    EXPECT_NE(MediaDownloadQueue::defaultCacheDirectory(), fs::temp_directory_path() / "ZunoraMediaCache");

    // With no downloader given the queue supplies a working one of its own, as the fetch from the
    // fake server below shows.
    auto q = std::make_shared<MediaDownloadQueue>(nullptr, std::make_shared<PassthroughMediaDownloadDecryptor>());
    q->enqueue(5, 0, url("objects/x.png"), P::preview);
    const fs::path file = runTask(q->process(5));
    // The name comes from the media file id and the extension from the address: id 5 and "x.png"
    // give "5.png".
    EXPECT_EQ(file, paths::cacheRoot() / "ZunoraMediaCache" / "5.png");
    EXPECT_EQ(test::readFile(file), body) << "the pass-through decryptor keeps the bytes";
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(MediaDownloadQueueTest, CacheExtensionComesFromThePathOnlyWhenPlain) {
    struct Row {
        const char* url;
        const char* ext;
    };
    // The extension is what follows the last dot of the last path segment, with its case kept, if
    // it is one to eight ASCII letters or digits; otherwise it is "bin". A trailing slash is
    // ignored, and a dot that starts the name does not count. The result becomes part of a file
    // name in the cache, so separators, encoded or not, must never get through.
    for (const Row row : {
             Row{"https://h/a/b.png", "png"},
             Row{"https://h/a/b.PNG", "PNG"},
             Row{"https://h/a/b.tar.gz", "gz"},
             Row{"https://h/a/b.jpg?sig=1", "jpg"},
             Row{"https://h/a/b", "bin"},
             Row{"https://h/a/b?name=x.png", "bin"}, // a query does not count
             Row{"https://h/a/b#x.png", "bin"},
             Row{"https://h/a/b.", "bin"},
             Row{"https://h/a/.hidden", "bin"},
             Row{"https://h/a/b.abcdefgh", "abcdefgh"},
             Row{"https://h/a/b.abcdefghi", "bin"}, // longer than 8
             Row{"https://h/a/b.j_g", "bin"},
             Row{"https://h/a/b.j%C3%A9", "bin"},         // not ASCII
             Row{"https://h/a/b.jpg%2F..%2F..%2Fx", "bin"}, // an encoded separator stays in the name
             Row{"https://h/a/b.mp4/", "mp4"},
             Row{"https://h", "bin"},
             Row{"not a url", "bin"},
         }) {
        EXPECT_EQ(MediaDownloadQueue::cacheExtension(row.url), row.ext) << row.url;
    }
}

TEST_F(MediaDownloadQueueTest, LogsTheHostOnly) {
    struct Row {
        const char* url;
        const char* host;
    };
    // User, password, port, path and query are dropped, and an IPv6 host loses its brackets. An
    // address without a host, or one that cannot be parsed, logs as "nil".
    for (const Row row : {Row{"https://user:pw@cdn.example.com:8443/p/q.jpg?sig=1", "cdn.example.com"},
                          Row{"http://[::1]:9/x", "::1"}, Row{"/relative/path.jpg", "nil"}, Row{"%%%", "nil"}}) {
        EXPECT_EQ(MediaDownloadQueue::hostForLog(row.url), row.host) << row.url;
    }
}

TEST_F(MediaDownloadQueueTest, ReEnqueueOnlyRaisesThePriorityAndKeepsTheFirstValues) {
    const MediaDownloadTask first = queue->enqueue(1, 10, "https://a.example/1.jpg", P::preview);
    EXPECT_EQ(first.state, State::queued());
    EXPECT_EQ(first.priority, P::preview);
    EXPECT_EQ(first.id.size(), 36u);

    // The media file id alone identifies a task. The new moment id and address are ignored, and
    // only the higher priority is taken over.
    const MediaDownloadTask raised = queue->enqueue(1, 99, "https://b.example/other.png", P::visibleThumbnail);
    EXPECT_EQ(raised.id, first.id);
    EXPECT_EQ(raised.momentID, 10);
    EXPECT_EQ(raised.remoteURL, "https://a.example/1.jpg");
    EXPECT_EQ(raised.priority, P::visibleThumbnail);
    EXPECT_EQ(logs.countStartingWith("[MediaDownloadQueue] priority upgrade mediaFileID=1 old=1 new=2"), 1u);

    const auto linesBefore = logs.lines().size();
    // Compares whole tasks, so the id, the address and the state must be unchanged along with the
    // priority.
    EXPECT_EQ(queue->enqueue(1, 5, "https://c.example/", P::backgroundPrefetch), raised);
    EXPECT_EQ(queue->enqueue(1, 5, "https://c.example/", P::visibleThumbnail), raised);
    EXPECT_EQ(logs.lines().size(), linesBefore) << "an equal or lower priority changes nothing and logs nothing";

    // A new task gets a fresh id; a repeated enqueue never resets a terminal state.
    EXPECT_NE(queue->enqueue(2, 0, "https://a.example/2.jpg", P::preview).id, first.id);
    queue->cancel(2);
    // Even a higher priority does not revive the task: enqueueing a cancelled id again returns it
    // still cancelled.
    EXPECT_EQ(queue->enqueue(2, 0, "https://a.example/2.jpg", P::visibleThumbnail).state, State::cancelled());

    // Numbers outside the known priorities give nothing instead of being clamped to the nearest
    // one.
    EXPECT_EQ(mediaDownloadPriority(2), P::visibleThumbnail);
    EXPECT_EQ(mediaDownloadPriority(3), std::nullopt);
    EXPECT_EQ(mediaDownloadPriority(-1), std::nullopt);
    EXPECT_LT(P::backgroundPrefetch, P::preview);
}

TEST_F(MediaDownloadQueueTest, PendingTasksOrderByPriorityThenIdAndSkipCancelled) {
    queue->enqueue(5, 0, url("objects/5.jpg"), P::backgroundPrefetch);
    queue->enqueue(9, 0, url("objects/9.jpg"), P::visibleThumbnail);
    queue->enqueue(3, 0, url("objects/3.jpg"), P::visibleThumbnail);
    queue->enqueue(7, 0, url("objects/7.jpg"), P::preview);
    auto ids = [&] {
        std::vector<std::int64_t> out;
        for (const auto& t : queue->pendingTasks()) out.push_back(t.mediaFileID);
        return out;
    };
    // 9 and 3 share the highest priority, so the lower id goes first although it was added later.
    // The preview task 7 follows, then the background task 5.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{3, 9, 7, 5}));

    // setPriority moves either way without a log line; an unknown id is ignored.
    const auto linesBefore = logs.lines().size();
    queue->setPriority(P::backgroundPrefetch, 3);
    queue->setPriority(P::visibleThumbnail, 5);
    queue->setPriority(P::visibleThumbnail, 404);
    // Tasks 3 and 5 have swapped priorities: 5 and 9 now lead in id order, 7 stays in the middle
    // and 3 comes last.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{5, 9, 7, 3}));
    EXPECT_EQ(logs.lines().size(), linesBefore);
    // Setting a priority for an unknown id must not create a task for it.
    EXPECT_EQ(queue->state(404), std::nullopt);

    // Cancelled tasks drop out; ready and failed ones stay.
    queue->cancel(9);
    EXPECT_EQ(logs.countStartingWith("[MediaDownloadQueue] cancelled mediaFileID=9"), 1u);
    queue->cancel(404);
    EXPECT_EQ(logs.countStartingWith("[MediaDownloadQueue] cancelled mediaFileID=404"), 0u);
    runTask(queue->process(5));
    decryptor->fail = true;
    EXPECT_THROW(runTask(queue->process(7)), MediaFileError);
    // Task 5 is ready and task 7 has failed, yet both are still listed at their priority. Being
    // listed as pending means only that a task is not cancelled.
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{5, 7, 3}));
    EXPECT_TRUE(queue->state(5)->is<State::Ready>());
    EXPECT_TRUE(queue->state(7)->is<State::FailedRetryable>());

    // Even a ready task can be cancelled.
    queue->cancel(5);
    EXPECT_EQ(queue->state(5), State::cancelled());
}

TEST_F(MediaDownloadQueueTest, ProcessNextTakesTheFirstPendingTaskEvenWhenReady) {
    // An empty queue gives no path rather than an error, so a caller can use this to learn that
    // there is nothing to do.
    EXPECT_EQ(runTask(queue->processNext()), std::nullopt);

    queue->enqueue(4, 0, url("objects/4.webp"), P::preview);
    queue->enqueue(8, 0, url("objects/8.gif"), P::visibleThumbnail);
    EXPECT_EQ(runTask(queue->processNext()), cacheDir / "8.gif");
    // Ready tasks stay first and are fetched again: no cache lookup before a download.
    EXPECT_EQ(runTask(queue->processNext()), cacheDir / "8.gif");
    EXPECT_EQ(hitsOf("/objects/8.gif"), 2);
    EXPECT_EQ(hitsOf("/objects/4.webp"), 0);

    queue->cancel(4);
    queue->cancel(8);
    EXPECT_EQ(runTask(queue->processNext()), std::nullopt);
}

TEST_F(MediaDownloadQueueTest, UnknownAndCancelledTasksAreRefusedBeforeAnyRequest) {
    // Caught by hand instead of with `EXPECT_THROW`, because the error code matters as well as the
    // type.
    try {
        runTask(queue->process(31));
        ADD_FAILURE() << "processing an unknown id succeeded";
    } catch (const MediaFileError& e) {
        EXPECT_EQ(e.code(), MediaFileError::Code::fileNoSuchFile);
    }
    EXPECT_EQ(queue->state(31), std::nullopt) << "no task is created";
    EXPECT_TRUE(queue->pendingTasks().empty());

    queue->enqueue(32, 0, url("objects/32.jpg"), P::preview);
    queue->cancel(32);
    try {
        runTask(queue->process(32));
        ADD_FAILURE() << "processing a cancelled task succeeded";
    } catch (const boost::system::system_error& e) {
        // A task cancelled beforehand reports the same code as an aborted asio operation, so
        // callers can treat both alike.
        EXPECT_EQ(e.code(), asio::error::operation_aborted);
    }
    EXPECT_EQ(queue->state(32), State::cancelled());
    EXPECT_TRUE(server.receivedHttp().empty());
    // The prefix also matches the start line, so a refused task must be turned away before its run
    // is logged at all.
    EXPECT_EQ(logs.countStartingWith("[MediaDownloadQueue] process"), 0u);
}

TEST_F(MediaDownloadQueueTest, HttpStatusOutsideTwoHundredsFailsRetryable) {
    struct Row {
        int status;
        bool ok;
    };
    std::int64_t id = 100;
    // The rows sit on both edges of the accepted range: 200 and 299 pass, 300 does not.
    for (const Row row : {Row{200, true}, Row{299, true}, Row{300, false}, Row{401, false}, Row{403, false},
                          Row{404, false}, Row{500, false}}) {
        SCOPED_TRACE(row.status);
        serve(row.status, bytesOf("body"));
        // Each row gets its own task and its own file name, so a file cached by an accepted row
        // cannot hide one wrongly written by a refused row.
        ++id;
        queue->enqueue(id, 0, url("objects/" + std::to_string(id) + ".jpg"), P::preview);
        std::vector<double> progress;
        observer->afterProgress = [&](double p) { progress.push_back(p); };
        if (row.ok) {
            EXPECT_EQ(test::readFile(runTask(queue->process(id))), flipped(bytesOf("body")));
            EXPECT_EQ(progress, (std::vector<double>{0.0, 1.0}));
            continue;
        }
        const std::string reason = "media download HTTP " + std::to_string(row.status);
        try {
            runTask(queue->process(id));
            ADD_FAILURE() << "the run succeeded";
        } catch (const ZunoError& e) {
            EXPECT_EQ(e, ZunoError::network(reason));
        }
        // Never failedForbidden, not even for 403; the last progress is the first one.
        EXPECT_EQ(queue->state(id), State::failedRetryable(std::string("network(") + reason + ")"));
        // 0.0 is reported before the answer is judged, and 1.0 appears only for an accepted
        // status.
        EXPECT_EQ(progress, (std::vector<double>{0.0}));
        EXPECT_TRUE(logs.contains("[MediaDownloadQueue] process failed mediaFileID=" + std::to_string(id) +
                                  " error=zuno::ZunoError(network(" + reason + "))"));
        EXPECT_FALSE(fs::exists(cacheDir / (std::to_string(id) + ".jpg")));
    }
    // The two calls come from the rows with status 200 and 299.
    EXPECT_EQ(decryptor->calls.size(), 2u) << "failed downloads never reach the decryptor";
}

TEST_F(MediaDownloadQueueTest, TransportErrorsAndBadAddressesFailRetryable) {
    // A port nobody listens on, and an address that is not http(s).
    queue->enqueue(1, 0, "http://127.0.0.1:9/objects/1.jpg", P::preview);
    // Enqueueing does not check the scheme. The address is accepted and logged with host "nil",
    // and only processing it fails.
    queue->enqueue(2, 0, "file:///etc/passwd", P::preview);
    for (std::int64_t id : {1, 2}) {
        EXPECT_ANY_THROW(runTask(queue->process(id)));
        EXPECT_TRUE(queue->state(id)->is<State::FailedRetryable>()) << queue->state(id)->description();
    }
    EXPECT_TRUE(decryptor->calls.empty());
    EXPECT_EQ(logs.countStartingWith("[MediaDownloadQueue] enqueue mediaFileID=2 momentID=0 priority=1 host=nil"), 1u);
}

TEST_F(MediaDownloadQueueTest, DecryptFailureLeavesNoPlaintextBehind) {
    decryptor->fail = true;
    queue->enqueue(12, 3, url("objects/12.jpg"), P::preview);
    try {
        runTask(queue->process(12));
        ADD_FAILURE() << "the run succeeded";
    } catch (const MediaFileError& e) {
        EXPECT_EQ(e.code(), MediaFileError::Code::fileReadCorruptFile);
    }
    // The state holds the error's own text, while the log line below also names its C++ type.
    EXPECT_EQ(queue->state(12), State::failedRetryable("MediaFileError.fileReadCorruptFile"));
    EXPECT_TRUE(logs.contains("[MediaDownloadQueue] process failed mediaFileID=12 error=zuno::MediaFileError("));
    // Decryption comes before the first write to the cache, so a failure there leaves neither a
    // cached file nor a temporary one.
    EXPECT_TRUE(namesIn(cacheDir).empty());

    // A retry by the caller succeeds once the decryptor does.
    decryptor->fail = false;
    // A failed task can be processed again directly, without a new enqueue.
    EXPECT_EQ(runTask(queue->process(12)), cacheDir / "12.jpg");
}

TEST_F(MediaDownloadQueueTest, UnwritableCacheFailsRetryableWithoutTemporaryFiles) {
    const fs::path blocker = paths::makeTempDirectory();
    test::writeFile(blocker / "file", bytesOf("x"));
    auto q = makeQueue(blocker / "file" / "cache"); // a directory under a regular file cannot exist
    q->enqueue(3, 0, url("objects/3.jpg"), P::preview);
    EXPECT_THROW(runTask(q->process(3)), std::system_error);
    EXPECT_TRUE(q->state(3)->is<State::FailedRetryable>());
    // Only the file the test made is there, so the failed run put nothing beside it.
    EXPECT_EQ(namesIn(blocker), std::vector<std::string>{"file"});

    // A read-only cache directory: the atomic write fails and leaves nothing in it.
    const fs::path readOnly = paths::makeTempDirectory();
    // Mode 0500 lets the owner list and enter the folder but not create entries in it, so it still
    // can be checked for leftovers afterwards.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0500), 0);
    auto q2 = makeQueue(readOnly);
    q2->enqueue(4, 0, url("objects/4.jpg"), P::preview);
    if (::access(readOnly.c_str(), W_OK) != 0) { // privileged runs ignore the mode
        EXPECT_THROW(runTask(q2->process(4)), std::system_error);
        EXPECT_TRUE(q2->state(4)->is<State::FailedRetryable>());
        EXPECT_TRUE(namesIn(readOnly).empty());
    }
}

TEST_F(MediaDownloadQueueTest, CancelDuringARunIsOverwrittenByTheRun) {
    queue->enqueue(6, 0, url("objects/6.png"), P::preview);
    // The cancel arrives after the run has started but before its request. It sets the state and
    // is logged, but does not stop the run, whose later state changes replace it until the task
    // ends ready.
    observer->onStart = [&] { queue->cancel(6); };
    const fs::path file = runTask(queue->process(6));
    EXPECT_EQ(queue->state(6), State::ready(file));
    EXPECT_EQ(logs.countStartingWith("[MediaDownloadQueue] cancelled mediaFileID=6"), 1u);
}

TEST_F(MediaDownloadQueueTest, CancellingTheProcessingTaskEndsCancelled) {
    queue->enqueue(20, 0, url("silent/20.jpg"), P::preview);
    asio::cancellation_signal signal;
    bool done = false;
    std::exception_ptr error;
    // Spawned directly instead of through `runTask`, which would not return before the run ends,
    // while the signal has to be sent in the middle of it. The completion handler writes to locals
    // by reference, so the test has to wait for `done` before it leaves.
    asio::co_spawn(mainExecutor(), queue->process(20),
                   asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr e, fs::path) {
                       error = e;
                       done = true;
                   }));
    // Waits for the first progress value so that the signal reaches a download that is under way.
    // The time limit turns a stuck run into a failure instead of a hang.
    ASSERT_TRUE(runUntil([&] { return queue->state(20) == State::downloading(0.0); }, std::chrono::seconds(5)));
    signal.emit(asio::cancellation_type::terminal);
    ASSERT_TRUE(runUntil([&] { return done; }, std::chrono::seconds(5)));
    EXPECT_TRUE(error);
    // Unlike `cancel`, stopping the coroutine really ends the run. The run sets this state itself
    // and logs its own "process cancelled" line, and it must not be counted as a failure.
    EXPECT_EQ(queue->state(20), State::cancelled());
    EXPECT_EQ(logs.countStartingWith("[MediaDownloadQueue] process cancelled mediaFileID=20"), 1u);
    EXPECT_EQ(logs.countStartingWith("[MediaDownloadQueue] process failed"), 0u);
}

TEST_F(MediaDownloadQueueTest, ProgressCallbackOutlivingTheQueueDoesNothing) {
    queue->enqueue(40, 0, url("objects/40.jpg"), P::preview);
    runTask(queue->process(40));
    // Copied out of the observer so that the callback can be called by hand, after its download
    // has finished and again after the queue is gone.
    MediaRemoteDownloading::Progress kept = observer->lastProgress;
    ASSERT_TRUE(kept);
    kept(0.5);
    // The callback does not check whether the run is over, so the task goes from ready back to
    // downloading.
    EXPECT_EQ(queue->state(40), State::downloading(0.5)) << "a late callback still writes while the queue lives";
    // The callback must not keep the queue alive: after this reset it has to notice that its
    // target is gone.
    queue.reset();
    kept(0.75); // the queue is gone: nothing to write, nothing to crash
}

} // namespace
} // namespace zuno

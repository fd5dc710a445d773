// One page of the moments feed (20 posts by four authors, each post with likers, comments and
// one 200 KB picture) loaded and hydrated by the moments store against the in-process
// development server, beside the same server calls and decryptions made directly through the
// client, in the same run. Prints the ratio and the server calls one page costs.
#include <benchmark/benchmark.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "app/App/ZunoSession.hpp"
#include "app/Moments/MomentsAccountService.hpp"
#include "app/Moments/MomentsSessionWiring.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "bench/support/TimesReporter.hpp"
#include "core/Media/MediaDownloadQueue.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/app/SignedInSession.hpp"
#include "tests/support/fake/JoinedWorld.hpp"

using namespace zuno;
using namespace zuno::moments;

namespace {

// Before timing, main signs in four authors who each publish five posts, then the viewer, who
// likes and comments on the posts. Both benchmarks read that page through the viewer's session:
// one through a fresh MomentsStore whose service and downloader are wrapped to count calls, the
// other through directPage, which makes the requests by hand and is not counted. serverCalls
// restarts at zero in each store iteration, so the figure main prints belongs to the last page the
// store loaded. The sessions are released before the world they signed in to goes away.
constexpr int kAuthors = 4;
constexpr int kPostsPerAuthor = 5;
constexpr std::size_t kPictureBytes = 200 * 1024;
constexpr double kGoal = 1.5;

fake::JoinedWorld* world = nullptr;
std::shared_ptr<ZunoSession> viewer;
std::atomic<int> serverCalls{0};

// Counts every call the store makes through its seams.
class CountingService final : public MomentsServing {
public:
    explicit CountingService(std::shared_ptr<MomentsServing> inner) : inner_(std::move(inner)) {}
    // Each override counts before it forwards, so a call that throws is counted as well.
    Task<MomentFeedPage> listFeed(std::int64_t b, std::int32_t l) override { ++serverCalls; co_return co_await inner_->listFeed(b, l); }
    Task<MomentFeedPage> listMine(std::int64_t b, std::int32_t l) override { ++serverCalls; co_return co_await inner_->listMine(b, l); }
    Task<void> deleteMoment(std::int64_t id) override { ++serverCalls; co_await inner_->deleteMoment(id); }
    Task<void> likeMoment(std::int64_t id) override { ++serverCalls; co_await inner_->likeMoment(id); }
    Task<void> unlikeMoment(std::int64_t id) override { ++serverCalls; co_await inner_->unlikeMoment(id); }
    Task<PostMomentCommentResult> postComment(std::int64_t id, std::string t) override {
        ++serverCalls;
        co_return co_await inner_->postComment(id, std::move(t));
    }
    Task<std::vector<std::int64_t>> listMomentLikers(std::int64_t id) override {
        ++serverCalls;
        co_return co_await inner_->listMomentLikers(id);
    }
    Task<std::vector<MomentCommentSummary>> listMomentComments(std::int64_t id) override {
        ++serverCalls;
        co_return co_await inner_->listMomentComments(id);
    }

private:
    std::shared_ptr<MomentsServing> inner_;
};

// Downloads are counted at process; enqueue passes through uncounted.
class CountingDownloader final : public MomentMediaDownloading {
public:
    explicit CountingDownloader(std::shared_ptr<MomentMediaDownloading> inner) : inner_(std::move(inner)) {}
    MediaDownloadTask enqueue(std::int64_t f, std::int64_t m, std::string u, MediaDownloadPriority p) override {
        return inner_->enqueue(f, m, std::move(u), p);
    }
    Task<std::filesystem::path> process(std::int64_t f) override {
        serverCalls += 2;  // the body and its header
        co_return co_await inner_->process(f);
    }

private:
    std::shared_ptr<MomentMediaDownloading> inner_;
};

// A file that cannot be opened yields empty bytes, which the size check in directPage turns into
// an error. istreambuf_iterator reads raw bytes without skipping white space.
Bytes readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_StoreFeedPage(benchmark::State& state) {
    for (auto _ : state) {
        // A new store each time, so no iteration starts with posts that an earlier store loaded.
        auto store = std::make_shared<MomentsStore>();
        wireMomentsStore(*store, *viewer);
        // The setters come after the wiring so that the store ends up with the counting wrappers
        // around the viewer's own services.
        store->setMomentService(std::make_shared<CountingService>(momentsServing(viewer->zuno.get())));
        store->setMediaDownloader(std::make_shared<CountingDownloader>(momentMediaDownloading(viewer->mediaDownloader.get())),
                                  momentsMediaBaseURL(viewer->authBaseURL()));
        serverCalls = 0;
        test::runTask(store->loadFeed(true), std::chrono::seconds(60));
        // Profiles go through the client directly: one per new author.
        serverCalls += static_cast<int>(store->userProfilesByID->size());
        // Guards against a fast but incomplete load: there must be 4 × 5 = 20 posts, and a post
        // with media must have its first preview, or the run is marked as failed.
        if (store->moments->size() != kAuthors * kPostsPerAuthor) state.SkipWithError("short page");
        for (const auto& m : store->moments.get())
            if (!m.media.empty() && !m.media[0].localPreviewData) state.SkipWithError("preview missing");
    }
    state.counters["server_calls"] = serverCalls.load();
}

Task<void> directPage() {
    using namespace asio::experimental::awaitable_operators;
    auto client = viewer->zuno.get();
    auto downloader = viewer->mediaDownloader.get();
    const auto base = momentsMediaBaseURL(viewer->authBaseURL());
    auto page = co_await client->listFeed(0, MomentsStore::pageLimit);
    // The same profile calls the store makes: each author, liker and commenter once.
    std::set<std::int64_t> known;
    // This lambda is a coroutine that uses known and client by reference, so it stays a named
    // local and its calls are awaited while directPage's frame is alive. ids is a copy held in the
    // lambda's own frame.
    const auto profiles = [&](std::set<std::int64_t> ids) -> Task<void> {
        // insert reports true only the first time an ID is seen. The four authors cost four calls,
        // the viewer who liked and commented costs one at the first post, and the other 19 posts
        // add none.
        for (auto id : ids)
            if (id > 0 && known.insert(id).second) (void)co_await client->userProfile(id);
    };
    std::set<std::int64_t> authors;
    for (const auto& s : page.first) authors.insert(s.authorID);
    co_await profiles(authors);
    for (const auto& s : page.first) {
        // The && operator runs both requests at once and waits for both, while the posts
        // themselves go one after another.
        auto [likers, comments] = co_await (client->listMomentLikers(s.momentID) && client->listMomentComments(s.momentID));
        std::set<std::int64_t> people(likers.begin(), likers.end());
        for (const auto& c : comments) people.insert(c.authorID);
        co_await profiles(people);
    }
    for (const auto& s : page.first) {
        for (const auto& media : s.mediaItems) {
            // process gets only the file ID, so enqueue has to come first with the URL and the
            // moment.
            downloader->enqueue(media.mediaFileID, s.momentID, *base + media.url, MediaDownloadPriority::visibleThumbnail);
            const Bytes plain = readWhole(co_await downloader->process(media.mediaFileID));
            if (plain.size() != kPictureBytes) throw std::runtime_error("bad preview");
        }
    }
}

void BM_DirectFeedPage(benchmark::State& state) {
    for (auto _ : state) test::runTask(directPage(), std::chrono::seconds(60));
}

// Wall-clock time is used, matching the reporter's real clock in main, so that time spent waiting
// counts too.
BENCHMARK(BM_StoreFeedPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_DirectFeedPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    setLogSink([](const std::string&) {});
    const auto root = paths::makeTempDirectory();
    paths::setRootOverride(root);
    int status = 0;
    {
        // The inner scope destroys the world before the root override is cleared and the directory
        // removed.
        fake::JoinedWorld w;
        world = &w;
        const std::int64_t me = w.addUser("viewer", "Viewer");
        std::vector<std::shared_ptr<ZunoSession>> authorSessions;
        for (int a = 0; a < kAuthors; ++a) {
            const std::int64_t id = w.addUser("author" + std::to_string(a), "Author " + std::to_string(a));
            w.world.makeFriends(me, id);
            IdentityKeychain::savePrivateKey(crypto::x25519GenerateKeyPair().privateKey, id);
            auto session = test::signIn(w, id);
            auto store = std::make_shared<MomentsStore>();
            wireMomentsStore(*store, *session);
            for (int p = 0; p < kPostsPerAuthor; ++p) {
                MomentMedia picture;
                picture.id = "p";
                // Random bytes can stand under a JPEG type here because the benchmarks check a
                // preview's presence or length, not its image content.
                picture.localPreviewData = crypto::randomBytes(kPictureBytes);
                picture.mimeType = "image/jpeg";
                store->addDraftMedia(picture);
                store->draftText = "post " + std::to_string(p);
                // Nothing in main catches this, so timing does not start on an incomplete feed.
                if (!test::runTask(store->publish(), std::chrono::seconds(60))) throw std::runtime_error("publish failed");
                runUntilIdle();
            }
            authorSessions.push_back(session);
        }
        viewer = test::signIn(w, me);
        // Likes and comments on every post, from the viewer.
        auto page = test::runTask(viewer->zuno.get()->listFeed(0, MomentsStore::pageLimit));
        for (const auto& s : page.first) {
            test::runTask(viewer->zuno.get()->likeMoment(s.momentID));
            test::runTask(viewer->zuno.get()->postComment(s.momentID, "nice"));
        }

        bench::TimesReporter reporter(bench::TimesReporter::Clock::real);
        // A failed run sets the status instead of returning, so the release and clean-up below
        // still happen.
        if (!bench::runBenchmarks(argc, argv, reporter, /*interleave*/ true)) status = 1;
        reporter.printRatio("BM_StoreFeedPage", "BM_DirectFeedPage", kGoal);
        // By this breakdown, 20 posts with one picture each make 1 + 20 × 2 + 20 × 2 = 81 calls,
        // plus the profiles.
        std::printf("server calls per page of %d posts: %d (the page, one profile per new person, likers and comments "
                    "per post, body and header per preview)\n",
                    kAuthors * kPostsPerAuthor, serverCalls.load());
        // viewer is a global and would otherwise outlive w. Pending work is then drained while the
        // world still exists.
        viewer.reset();
        authorSessions.clear();
        runUntilIdle();
    }
    paths::clearRootOverride();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    setLogSink(nullptr);
    return status;
}

/*
 * Checks audio playback, video playback and sharing when a browser page does the actual work.
 * HeldPage plays that page: it records each request, leaves it suspended until the test answers or
 * fails it or the host cancels it, and counts the media handles still alive. BrowserMediaTest
 * gives the code under test a function that looks the page up on each call, so a test can take the
 * page away midway. Tests generally start an operation, poll until its request arrives, settle it
 * and check both the player's state and the handle count. The last test needs no page and covers
 * how picture bytes choose a content type.
 */
#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/MainExecutor.hpp"
#include "platform/async/Promise.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/share/ShareTarget.hpp"
#include "platform/web/BrowserAudioPlayback.hpp"
#include "platform/web/BrowserShare.hpp"
#include "platform/web/BrowserVideoPlayback.hpp"
#include "tests/support/GeneratedVideo.hpp"
#include "tests/support/LogCapture.hpp"

using namespace zuno;
using namespace std::chrono_literals;
using namespace std::string_view_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A browser page whose handlers answer when the test says, and which notes the requests the
// host gave up on (stop, a player's end) and the media it serves while their handles live.
class HeldPage final : public ui::DeviceChannel {
public:
    // One request and the promise that settles it. It is shared between the list and the suspended
    // coroutine, so clearing the list between cases does not destroy a promise that is still being
    // waited on.
    struct Asked {
        ui::DeviceRequest request;
        Promise<ui::DeviceReply> reply;
        // Set only when the wait ends with operation_aborted, which tells a request the host gave
        // up on from one the page failed.
        bool aborted = false;
    };
    std::vector<std::shared_ptr<Asked>> asked;
    std::vector<std::string> served;  // "<content type> <file name or byte count>"
    std::shared_ptr<const std::vector<std::uint8_t>> servedBytes;
    // Held by shared pointer because each handle's release callback keeps a copy, so a handle that
    // outlives the page can still lower the count.
    std::shared_ptr<int> live = std::make_shared<int>(0);

    // Records the request before suspending, so a test polling the list sees it while it is
    // unanswered. Cancellation is noted and then rethrown, so the host's own coroutine still ends
    // as cancelled.
    Task<ui::DeviceReply> request(ui::DeviceRequest r) override {
        auto a = std::make_shared<Asked>();
        a->request = std::move(r);
        asked.push_back(a);
        auto waiting = a->reply.wait();
        try {
            co_return co_await std::move(waiting);
        } catch (const boost::system::system_error& e) {
            a->aborted = e.code() == asio::error::operation_aborted;
            throw;
        }
    }
    ui::ServedMedia serveBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string type) override {
        // The size is read before the next line moves the pointer away.
        served.push_back(type + " " + std::to_string(bytes->size()));
        servedBytes = std::move(bytes);
        return handle();
    }
    ui::ServedMedia serveFile(fs::path file, std::string type) override {
        served.push_back(type + " " + file.filename().string());
        return handle();
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& a : asked) out.push_back(a->request.name);
        return out;
    }
    // Requires at least one recorded request, which is why tests wait for the list to grow before
    // they answer.
    Asked& last() { return *asked.back(); }
    // Runs the executor until idle, so the host's reaction is complete on return. That reaction
    // may include another request, in which case last() now refers to the new one.
    void answer(json value) {
        last().reply.fulfil(ui::DeviceReply{std::move(value), std::nullopt});
        runUntilIdle();
    }
    void fail(const std::string& code) {
        last().reply.fail(std::make_exception_ptr(ui::DeviceRequestFailed(code)));
        runUntilIdle();
    }

private:
    // Called after the entry has been added to served, so the first address ends in 1 and later
    // ones differ from it. The callback lowers the live count when the handle is released.
    ui::ServedMedia handle() {
        ++*live;
        return ui::ServedMedia("http://127.0.0.1:1/secret/media/" + std::to_string(served.size()), [live = live] { --*live; });
    }
};

// Keeps a list instead of a flag, so a missing or repeated notification is as visible as a wrong
// result.
class HeardEnds final : public playback::AudioPlayerDelegate {
public:
    std::vector<bool> ends;
    void audioPlayerDidFinishPlaying(playback::AudioPlayer&, bool successfully) override { ends.push_back(successfully); }
};

struct BrowserMediaTest : ::testing::Test {
    std::shared_ptr<HeldPage> page = std::make_shared<HeldPage>();
    // Separate from page, so that nulling it simulates a missing page while the recorded requests
    // and counts remain readable.
    std::shared_ptr<ui::DeviceChannel> connected = page;
    // Captures the fixture and reads connected at call time, so a change also reaches outputs and
    // players that already exist.
    std::function<std::shared_ptr<ui::DeviceChannel>()> channel = [this] { return connected; };
    fs::path dir = paths::makeTempDirectory();
    fs::path clip = dir / "voice_7.m4a";
    std::shared_ptr<HeardEnds> heard = std::make_shared<HeardEnds>();

    // Zero frames with audio enabled gives a clip with sound only. It has to be real audio, since
    // makePlayer() rejects a file that merely has the right extension.
    void SetUp() override {
        test::GeneratedVideo sound;
        sound.frames = 0;
        sound.audio = true;
        test::writeGeneratedVideo(clip, sound);
    }
    // Pending cancellations run before the directory goes. The error_code overload keeps a failed
    // removal from throwing out of the teardown.
    void TearDown() override {
        runUntilIdle();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The output object is a temporary, so the player must keep working after it is gone.
    std::shared_ptr<playback::AudioPlayer> player() {
        auto p = playback::BrowserAudioOutput(channel).makePlayer(clip);
        p->setDelegate(heard);
        return p;
    }
};

} // namespace

TEST_F(BrowserMediaTest, HowThePageEndsAClipIsWhatTheDelegateHears) {
    struct Case {
        const char* name;
        std::function<void(HeldPage&)> end;
        bool success;
    };
    const std::vector<Case> cases = {
        {"ran to its end", [](HeldPage& p) { p.answer({{"ended", true}}); }, true},
        {"the page could not decode it", [](HeldPage& p) { p.fail("media-error"); }, false},
        {"the browser refused to start it", [](HeldPage& p) { p.fail("NotAllowedError"); }, false},
        {"the page went away", [](HeldPage& p) { p.fail("unavailable"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the wait for one request refers to this case. The served list keeps
        // growing across cases, which is why only its last entry is compared.
        page->asked.clear();
        heard->ends.clear();
        auto p = player();
        ASSERT_TRUE(p->play());
        ASSERT_TRUE(runUntil([&] { return page->asked.size() == 1; }, 2s));
        const auto& r = page->last().request;
        EXPECT_EQ(r.name, "audio.play");
        EXPECT_EQ(page->served.back(), "audio/mp4 voice_7.m4a");
        EXPECT_TRUE(r.args.at("src").get<std::string>().starts_with("http://127.0.0.1:1/secret/media/"));
        EXPECT_EQ(r.args.dump().find(dir.string()), std::string::npos) << "the page is never told the file's path";
        EXPECT_TRUE(p->isPlaying());
        EXPECT_EQ(*page->live, 1);

        c.end(*page);
        EXPECT_EQ(heard->ends, std::vector<bool>{c.success});
        EXPECT_FALSE(p->isPlaying());
        EXPECT_EQ(p->lastPlayFailed(), !c.success);
        EXPECT_EQ(*page->live, 0) << "the clip is served only while it plays";
    }
}

TEST_F(BrowserMediaTest, StoppingSilencesThePageAndIsNoEndOfTheClip) {
    auto p = player();
    ASSERT_TRUE(p->play());
    ASSERT_TRUE(runUntil([&] { return page->asked.size() == 1; }, 2s));
    // Stopping cancels the pending request and releases the clip, but the delegate hears nothing:
    // its callback is for a clip that ended or failed, not for one the caller stopped.
    p->stop();
    runUntilIdle();
    EXPECT_TRUE(page->asked[0]->aborted) << "the page's handler sees its signal abort";
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(heard->ends.empty());
    EXPECT_EQ(*page->live, 0);

    // Played again from the start; a stop before the request went out asks the page nothing.
    ASSERT_TRUE(p->play());
    // No executor run separates play from stop, so the request has not been sent yet and the count
    // stays at one.
    p->stop();
    runUntilIdle();
    EXPECT_EQ(page->asked.size(), 1u);
    ASSERT_TRUE(p->play());
    ASSERT_TRUE(runUntil([&] { return page->asked.size() == 2; }, 2s));
    page->answer({{"ended", true}});
    // The single entry also proves that neither of the two earlier stops was reported late.
    EXPECT_EQ(heard->ends, std::vector<bool>{true});

    // A player dropped while it plays stops the page too.
    ASSERT_TRUE(p->play());
    ASSERT_TRUE(runUntil([&] { return page->asked.size() == 3; }, 2s));
    // Destroying the player has to do what stop() does: the pending request is aborted and the
    // handle released.
    p.reset();
    runUntilIdle();
    EXPECT_TRUE(page->asked[2]->aborted);
    EXPECT_EQ(*page->live, 0);
}

TEST_F(BrowserMediaTest, AClipNeedsAPageAndAFileThatIsAudio) {
    connected = nullptr;
    // Creating the player succeeds without a page, because the page is only needed once play() is
    // called.
    auto p = player();
    EXPECT_FALSE(p->play()) << "no page: nothing can play it";
    EXPECT_FALSE(p->isPlaying());

    connected = page;
    const auto notAudio = dir / "voice_8.m4a";
    // The extension is right but the content is not, so the refusal shows that makePlayer() looks
    // inside the file.
    paths::writeFileAtomically(notAudio, "not audio");
    EXPECT_THROW(playback::BrowserAudioOutput(channel).makePlayer(notAudio), playback::AudioPlaybackError);
    EXPECT_THROW(playback::BrowserAudioOutput(channel).makePlayer(dir / "missing.m4a"), playback::AudioPlaybackError);
    EXPECT_TRUE(page->served.empty());
}

TEST_F(BrowserMediaTest, TheVideoFollowsWhatThePersonDoesInThePage) {
    // The fixture never creates movie.mp4, so the video output must pass the path on without
    // opening it. Unlike audio, the file is served from creation and not from the start of
    // playback.
    auto player = playback::BrowserVideoOutput(channel).makePlayer(dir / "movie.mp4");
    EXPECT_EQ(page->served, std::vector<std::string>{"video/mp4 movie.mp4"});
    EXPECT_TRUE(player->viewSource().starts_with("http://127.0.0.1:1/secret/media/"));
    ASSERT_TRUE(runUntil([&] { return page->asked.size() == 1; }, 2s));
    const auto first = page->last().request;
    EXPECT_EQ(first.name, "video.show");
    EXPECT_EQ(first.args.at("src"), player->viewSource());
    EXPECT_EQ(first.args.at("paused"), true) << "it never starts by itself";
    EXPECT_TRUE(player->isPaused());

    // A "video.show" request works as a long-lived question: it states the paused state the host
    // knows, and the page answers when that changes. Here paused goes from true to false, the
    // player follows, and a second request carries false under the same id, so the page keeps the
    // same element.
    page->answer({{"paused", false}});
    EXPECT_FALSE(player->isPaused()) << "the person pressed play";
    ASSERT_EQ(page->names(), (std::vector<std::string>{"video.show", "video.show"}));
    EXPECT_EQ(page->last().request.args.at("paused"), false);
    EXPECT_EQ(page->last().request.args.at("id"), first.args.at("id"));

    // A pause from the host travels as its own request, while the second "video.show" is still
    // waiting for an answer.
    player->pause();
    EXPECT_TRUE(player->isPaused());
    runUntilIdle();
    ASSERT_EQ(page->names().back(), "video.pause");
    EXPECT_EQ(page->last().request.args.at("id"), first.args.at("id"));
    // Settles only "video.pause", the latest request. The watch at index 1 stays open until the
    // player is destroyed below.
    page->answer(nullptr);
    EXPECT_EQ(*page->live, 1) << "served while the player lives";

    player.reset();
    runUntilIdle();
    EXPECT_TRUE(page->asked[1]->aborted) << "the element goes with its player";
    EXPECT_EQ(*page->live, 0);
}

TEST_F(BrowserMediaTest, AVideoWatchEndsOnAnAnswerThatChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(HeldPage&)> answer;
    };
    // The player starts paused, so answering true changes nothing. Asking again after such an
    // answer, an empty one or a failure could loop forever against a page that replies at once.
    const std::vector<Case> cases = {
        {"the same state again", [](HeldPage& p) { p.answer({{"paused", true}}); }},
        {"no state", [](HeldPage& p) { p.answer(nullptr); }},
        {"the page went away", [](HeldPage& p) { p.fail("unavailable"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->asked.clear();
        auto player = playback::BrowserVideoOutput(channel).makePlayer(dir / "movie.mp4");
        ASSERT_TRUE(runUntil([&] { return page->asked.size() == 1; }, 2s));
        c.answer(*page);
        EXPECT_EQ(page->asked.size(), 1u) << "no second question";
        EXPECT_TRUE(player->isPaused());
    }

    connected = nullptr;
    // Without a page a player is still returned, with an empty source, and pausing it must have no
    // ill effect.
    auto blank = playback::BrowserVideoOutput(channel).makePlayer(dir / "movie.mp4");
    EXPECT_EQ(blank->viewSource(), "");
    blank->pause();
    EXPECT_TRUE(blank->isPaused());
}

TEST_F(BrowserMediaTest, SharingDownloadsTheBytesInThePage) {
    share::BrowserShare target(channel, 5s);
    // Eight signature bytes plus two more make the ten that appear in the served entry and in the
    // page's answer.
    auto bytes = std::make_shared<const Bytes>(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2});
    spawnDetached(mainExecutor(), target.share(share::sharedPicture(bytes, "zunora-1")), "[test]");
    ASSERT_TRUE(runUntil([&] { return page->asked.size() == 1; }, 2s));
    const auto& r = page->last().request;
    EXPECT_EQ(r.name, "share.download");
    EXPECT_EQ(r.args.at("name"), "zunora-1.png");
    EXPECT_EQ(page->served, std::vector<std::string>{"image/png 10"});
    // Compares pointers, not contents: the page must be given the very buffer that was shared,
    // without a copy.
    EXPECT_EQ(page->servedBytes, bytes);
    EXPECT_TRUE(r.timeout.has_value()) << "a page that never fetches cannot hold the bytes served";
    page->answer({{"size", 10}});
    EXPECT_EQ(*page->live, 0) << "served only until the page has them";

    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // The order matters, since the second case removes the page and nothing restores it
    // afterwards.
    const std::vector<Case> failures = {
        {"the page failed", [&] { page->asked.clear(); }},
        {"no page", [&] { connected = nullptr; }},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        c.arrange();
        test::LogCapture log;
        std::exception_ptr error;
        bool done = false;
        spawnDetached(mainExecutor(),
                      [](share::BrowserShare& t, share::SharedFile f, std::exception_ptr& e, bool& d) -> Task<void> {
                          auto sharing = t.share(std::move(f));
                          try {
                              co_await std::move(sharing);
                          } catch (...) {
                              e = std::current_exception();
                          }
                          d = true;
                      }(target, share::sharedPicture(bytes, "x"), error, done),
                      "[test]");
        // With a page there is a request to fail; without one, sharing has to fail by itself. Both
        // must surface as ShareError, not as the channel's own error.
        if (connected) {
            ASSERT_TRUE(runUntil([&] { return page->asked.size() == 1; }, 2s));
            page->fail("fetch-failed");
        }
        ASSERT_TRUE(runUntil([&] { return done; }, 2s));
        EXPECT_THROW(std::rethrow_exception(error), share::ShareError);
        EXPECT_EQ(*page->live, 0);
    }
}

TEST(SharedPicture, TheFirstBytesNameTheType) {
    struct Case {
        Bytes bytes;
        const char* type;
        const char* name;
    };
    // Takes a string_view so that embedded zero bytes survive. The WebP sample is 16 bytes long;
    // passed as a plain C string it would stop at the first zero, after 5 bytes.
    auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    // WebP and WAVE samples both begin with RIFF, so the tag at offset 8 has to decide. A
    // truncated signature, empty input and markup text all fall back to the generic type and
    // ".bin".
    const std::vector<Case> cases = {
        {{0xFF, 0xD8, 0xFF, 0xE0, 0}, "image/jpeg", "p.jpg"},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "image/png", "p.png"},
        {text("GIF89a...."), "image/gif", "p.gif"},
        {text("RIFF\x10\0\0\0WEBPVP8 "sv), "image/webp", "p.webp"},
        {text("RIFF\x10\0\0\0WAVEfmt "sv), "application/octet-stream", "p.bin"},
        {{0x89, 'P', 'N'}, "application/octet-stream", "p.bin"},
        {{}, "application/octet-stream", "p.bin"},
        {text("<svg onload=alert(1)>"), "application/octet-stream", "p.bin"},
    };
    for (const auto& c : cases) {
        // The caller supplies only the base name; the extension comes from the detected type, and
        // the bytes must come through unchanged.
        auto f = share::sharedPicture(std::make_shared<const Bytes>(c.bytes), "p");
        EXPECT_EQ(f.contentType, c.type) << c.name;
        EXPECT_EQ(f.fileName, c.name);
        EXPECT_EQ(*f.bytes, c.bytes);
    }
}

// The browser page's microphone against a scripted page: recording, metering, the clip, and
// every way a recording can end without one.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include <sys/stat.h>

#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/AudioLevelMeter.hpp"
#include "platform/web/BrowserMicrophone.hpp"
#include "tests/support/GeneratedAudio.hpp"
#include "tests/support/ScriptedDevicePage.hpp"

namespace zuno::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A page whose recorder hands over scripted pieces: a take answers with the next piece, or
// waits until one is given or the recording stops.
class RecordingPage {
public:
    std::shared_ptr<test::ScriptedDevicePage> channel = std::make_shared<test::ScriptedDevicePage>();
    std::string openFails;  // the code the page's open fails with, if any
    std::string takeFails;  // the code takes fail with once the pieces run out, if any
    bool openWaits = false; // open waits for `release`
    std::deque<std::vector<std::uint8_t>> pieces;
    bool stopped = false;
    Promise<bool> release;

    // The handlers hold this object by its address and read its fields at each call, so a test can
    // change a field after construction and the next request sees it. That is also why copying is
    // deleted: a copied page would share handlers that still point at the first one.
    RecordingPage() {
        channel->handlers["microphone.open"] = [this](const ui::DeviceRequest&) -> Task<ui::DeviceReply> {
            // The wait comes before the failure check, so a test can hold the request open as long
            // as it likes.
            if (openWaits) co_await release.wait();
            if (!openFails.empty()) throw ui::DeviceRequestFailed(openFails);
            co_return ui::DeviceReply{{{"mimeType", "audio/webm;codecs=opus"}}, std::nullopt};
        };
        channel->handlers["microphone.stop"] = [this](const ui::DeviceRequest&) -> Task<ui::DeviceReply> {
            stopped = true;
            // A take may be suspended with nothing to hand over; waking it lets it see `stopped`
            // and answer with done instead of waiting on.
            wake();
            co_return ui::DeviceReply{};
        };
        channel->handlers["microphone.close"] = test::ScriptedDevicePage::answers(nullptr);
        channel->handlers["microphone.take"] = [this](const ui::DeviceRequest& request) { return take(request.maxUploadBytes); };
    }
    RecordingPage(const RecordingPage&) = delete;

    // An empty piece counts as a piece too: it ends a wait and is handed over as zero bytes, not
    // as "no bytes".
    void give(std::vector<std::uint8_t> piece) {
        pieces.push_back(std::move(piece));
        wake();
    }
    // Pieces already queued are still handed over first. The code stays set, so each take after
    // them fails the same way.
    void failTakes(std::string code) {
        takeFails = std::move(code);
        wake();
    }
    int count(const std::string& name) const { return channel->count(name); }

private:
    Task<ui::DeviceReply> take(std::size_t maxUploadBytes) {
        // A wake only says that something changed, so the three conditions are tested again after
        // each one.
        while (pieces.empty() && !stopped && takeFails.empty()) {
            // Each wait needs a promise of its own, because wake() drops the one it has fulfilled.
            // The local keeps it alive for this coroutine after `waiting_` is cleared.
            auto next = Promise<bool>();
            waiting_ = next;
            co_await next.wait();
        }
        if (pieces.empty() && !takeFails.empty()) throw ui::DeviceRequestFailed(takeFails);
        std::optional<std::vector<std::uint8_t>> bytes;
        if (!pieces.empty()) {
            // The piece is refused before it is moved out, so it stays at the front of the queue.
            if (pieces.front().size() > maxUploadBytes) throw ui::DeviceRequestFailed("too-large");
            bytes = std::move(pieces.front());
            pieces.pop_front();
        }
        // Done is worked out after the pop, so the last piece carries it. With two pieces queued
        // after a stop, the first answers done=false and the second done=true; with none queued,
        // done comes without bytes.
        co_return ui::DeviceReply{{{"done", stopped && pieces.empty()}}, std::move(bytes)};
    }
    // Does nothing when no take is waiting. Callers change the state first, since the woken take
    // looks at it again.
    void wake() {
        if (waiting_) waiting_->fulfil(true);
        waiting_.reset();
    }
    std::optional<Promise<bool>> waiting_;
};

// Members are built in the order they stand: `connected` comes from `page`, and `file` from `dir`.
// A test that swaps the page must set `connected` as well, because the microphone only looks at
// that one.
struct BrowserMicrophoneTest : ::testing::Test {
    std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
    std::shared_ptr<ui::DeviceChannel> connected = page->channel;
    // The channel is looked up through the fixture at each call, so setting `connected` later,
    // even to null, reaches this microphone.
    BrowserMicrophone mic{[this] { return connected; }, BrowserMicrophoneOptions{.takeTimeout = 5s}};
    fs::path dir = paths::makeTempDirectory();
    fs::path file = dir / "clip.m4a";

    ~BrowserMicrophoneTest() override {
        // Work still queued may refer to the page or write into the directory, so it runs out
        // while the members exist and before the directory is removed.
        runUntilIdle();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // The outcome of a finished recording: the file, or the error's text.
    static std::variant<fs::path, std::string> outcome(RecordingFinished& done) {
        EXPECT_TRUE(runUntil([&] { return done.isSettled(); }, 10s));
        // This text remains if the coroutine below never completes, so a test then fails on a
        // readable value.
        std::variant<fs::path, std::string> result = std::string("unsettled");
        // The lambda borrows `done` and `result` from this frame, so it has to finish during the
        // runUntilIdle() that follows. Only MicrophoneError becomes text.
        asio::co_spawn(mainExecutor(), [&]() -> Task<void> {
            try {
                result = co_await done.wait();
            } catch (const MicrophoneError& e) {
                result = std::string(e.what());
            }
        }, asio::detached);
        runUntilIdle();
        return result;
    }
};

TEST_F(BrowserMicrophoneTest, TheRecordingIsMeteredAsItArrivesAndBecomesAnAacClip) {
    const auto recording = test::toneAsWebmOpus({.seconds = 1.5, .amplitude = 0.5});
    // The cuts fall at plain byte counts, wherever they land in the container. The last piece
    // takes the remainder: 100 bytes would go as 33, 33 and 34.
    const std::size_t third = recording.size() / 3;
    mic.activateRecordingSession();
    auto recorder = mic.makeRecorder(file, {});
    ASSERT_TRUE(recorder->record());
    EXPECT_TRUE(recorder->isRecording());

    page->give({recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(third)});
    // An empty queue with a second take asked for means that the first piece has been handed over
    // and the recorder has come back for more.
    ASSERT_TRUE(runUntil([&] { return page->pieces.empty() && page->count("microphone.take") >= 2; }, 5s));
    // A sine of amplitude 0.5 has a mean power of 0.5² / 2 = 0.125, which is about -9 dB. Opus is
    // lossy, hence the margin of 1 dB.
    EXPECT_NEAR(recorder->averagePower(0), 10 * std::log10(0.125), 1.0) << "the level of the sound so far";
    // Reading the level uses it up: a second reading with no new piece in between reports silence,
    // not the old level.
    EXPECT_EQ(recorder->averagePower(0), media::silentPower) << "nothing new since";

    page->give({recording.begin() + static_cast<std::ptrdiff_t>(third), recording.begin() + static_cast<std::ptrdiff_t>(2 * third)});
    recorder->stop();
    EXPECT_FALSE(recorder->isRecording());
    // This piece arrives after stop() and still belongs to the clip. The length check below would
    // come out about a third short if it were dropped.
    page->give({recording.begin() + static_cast<std::ptrdiff_t>(2 * third), recording.end()});
    auto done = recorder->finished();
    recorder.reset(); // the store lets go of the recorder at once; the clip still comes
    auto result = outcome(done);
    ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<std::string>(result);
    EXPECT_EQ(std::get<fs::path>(result), file);
    EXPECT_EQ(page->count("microphone.stop"), 1);

    const auto facts = test::inspectAudioFile(file);
    EXPECT_EQ(facts.codec, "aac");
    EXPECT_EQ(facts.sampleRate, 44100);
    EXPECT_EQ(facts.channels, 1);
    // AAC stores whole frames of 1024 samples, about 23 ms at 44100 Hz, so the length cannot match
    // exactly. The margin is roughly two and a half frames.
    EXPECT_NEAR(facts.decodedSeconds, 1.5, 0.06);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write,
    // others have no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(BrowserMicrophoneTest, ARecordingWithoutAClipFailsItsFinishAndLeavesNoFile) {
    struct Case {
        const char* name;
        // Runs before the recorder exists, for failures that the page must already have in place
        // when it is opened.
        std::function<void(RecordingPage&)> script;
        // Runs after record() has settled, for failures that strike a recording in progress.
        std::function<void(RecordingPage&)> duringRecording;
        bool stopsOnItsOwn; // the recorder reports it stopped before anyone stopped it
        std::string error;
    };
    const auto webm = test::toneAsWebmOpus({.seconds = 0.5});
    const Case cases[] = {
        {"access refused", [](RecordingPage& p) { p.openFails = "NotAllowedError"; }, {}, true, "NotAllowedError"},
        {"no microphone", [](RecordingPage& p) { p.openFails = "NotFoundError"; }, {}, true, "NotFoundError"},
        {"the page went away", {}, [](RecordingPage& p) { p.failTakes("unavailable"); }, true, "unavailable"},
        {"the page's recorder ended by itself", {},
         [](RecordingPage& p) {
             // Set directly instead of through "microphone.stop", so the page reports done along
             // with its piece although the recorder never asked it to stop.
             p.stopped = true;
             p.give({1, 2, 3});
         },
         true, "the recording ended on its own"},
        {"what the page recorded is no sound", {}, [](RecordingPage& p) { p.give(std::vector<std::uint8_t>(3000, 0x5a)); }, false,
         "the clip could not be encoded"},
        {"a recording over the limit", {},
         [&webm](RecordingPage& p) {
             // The limit is this recording's size plus 10 bytes: the first piece fits, and the
             // second would bring the total to twice the size.
             p.give(webm);
             p.give(webm);
         },
         true, "too-large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A page keeps its failure codes, its stopped flag and any piece left in the queue, so
        // each case starts with a new one.
        page = std::make_shared<RecordingPage>();
        connected = page->channel;
        BrowserMicrophone small{[this] { return connected; }, BrowserMicrophoneOptions{.maxRecordingBytes = webm.size() + 10}};
        if (c.script) c.script(*page);
        auto recorder = small.makeRecorder(file, {});
        recorder->record();
        // Lets the open succeed or fail first, so that what follows meets a recording already
        // under way.
        runUntilIdle();
        if (c.duringRecording) c.duringRecording(*page);
        runUntilIdle();
        // Checked before stop(), which would make it false in each case. Bytes that are no sound
        // leave the recorder running, as they only fail once the clip is encoded.
        EXPECT_EQ(recorder->isRecording(), !c.stopsOnItsOwn);
        // For most cases the recording is already over here; stopping it again must not replace
        // the reason it ended with.
        recorder->stop();
        auto done = recorder->finished();
        auto result = outcome(done);
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        // Only the start is compared, so the message may go on after the expected text.
        EXPECT_EQ(std::get<std::string>(result).substr(0, c.error.size()), c.error);
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(BrowserMicrophoneTest, LettingGoBeforeThePageHasTheMicrophoneRecordsNothing) {
    page->openWaits = true; // the person is still asked for access
    auto recorder = mic.makeRecorder(file, {});
    recorder->record();
    runUntilIdle();
    recorder->stop();
    auto done = recorder->finished();
    // The page's open is still waiting at this point, so the finish has to settle without an
    // answer from the page.
    auto result = outcome(done);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), "stopped before the microphone started");
    page->release.fulfil(true); // access granted after all: it is not used
    runUntilIdle();
    EXPECT_EQ(page->count("microphone.take"), 0);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(BrowserMicrophoneTest, WithoutAPageThereIsNothingToRecordFrom) {
    // The microphone was built while a page was connected; both calls must notice that it has gone
    // since.
    connected = nullptr;
    EXPECT_THROW(mic.activateRecordingSession(), MicrophoneError);
    EXPECT_THROW(mic.makeRecorder(file, {}), MicrophoneError);
}

TEST_F(BrowserMicrophoneTest, ADroppedRecordingClosesThePagesRecorderAndWritesNothing) {
    struct Case {
        const char* name;
        bool openWaits; // dropped while the person is still asked for access
        bool stopFirst;
    };
    for (const auto& c : {Case{"while recording", false, false}, Case{"once stopped", false, true},
                          Case{"while access is asked", true, false}}) {
        SCOPED_TRACE(c.name);
        page = std::make_shared<RecordingPage>();
        connected = page->channel;
        page->openWaits = c.openWaits;
        auto recorder = mic.makeRecorder(file, {});
        recorder->record();
        runUntilIdle();
        // While access is still being asked for, this piece just stays in the queue; in the other
        // cases a take can pick it up.
        page->give(test::toneAsWebmOpus({.seconds = 0.3}));
        runUntilIdle();
        if (c.stopFirst) recorder->stop();
        // Nobody has called finished() here. In the first test it was called before the recorder
        // was released, and there the clip still came.
        recorder.reset();
        // Matters only where open is waiting: access granted after the drop must still end with
        // one close and no recording.
        page->release.fulfil(true);
        runUntilIdle();
        EXPECT_EQ(page->count("microphone.close"), 1);
        // Ends any take that is still waiting, with done and an empty piece, to show that a late
        // answer does not bring the file back.
        page->stopped = true;
        page->give({});
        runUntilIdle();
        EXPECT_FALSE(fs::exists(file));
    }
}

} // namespace
} // namespace zuno::capture

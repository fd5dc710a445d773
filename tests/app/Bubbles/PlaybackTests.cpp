/*
 * Drives voice and video bubbles through a TestHost, so that a tap can be followed from the
 * scripted fetch through the decrypted cache file to a fake player. PlaybackTest attaches the
 * screen's store to a scripted server as user 77 and installs its audio and video fakes as the
 * defaults, which TearDown takes out again. Its voice() and clip() helpers also register the body
 * that a fetch of their reference returns, so a test builds its messages before it taps. The icon
 * on a voice button is read as its state: play.fill when idle, ellipsis while loading, pause.fill
 * while playing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Bubbles/DecryptedMediaCache.hpp"
#include "app/Conversation/Bubbles/PlaybackCoordinator.hpp"
#include "app/Conversation/Bubbles/VoiceBubbleView.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/playback/VideoPlayback.hpp"
#include "tests/app/Bubbles/BubbleFixtures.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"
#include "tests/support/FakeAudioOutput.hpp"
#include "tests/support/LogCapture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::bubbletest;
namespace fs = std::filesystem;

namespace {

// Always reports itself paused, so pauses counts the calls to pause() and not changes of state.
class FakeVideoPlayer final : public playback::VideoPlayer {
public:
    explicit FakeVideoPlayer(std::string source) : source_(std::move(source)) {}
    void pause() override { ++pauses; }
    bool isPaused() const override { return true; }
    std::string viewSource() const override { return source_; }
    int pauses = 0;

private:
    std::string source_;
};

// Keeps a shared pointer to each player it hands out, so a test can still inspect one after the
// view has let go of it.
class FakeVideoOutput final : public playback::VideoOutput {
public:
    std::vector<fs::path> opened;
    std::vector<std::shared_ptr<FakeVideoPlayer>> players;
    std::shared_ptr<playback::VideoPlayer> makePlayer(const fs::path& file) override {
        opened.push_back(file);
        // The size is read before the vector grows, so the first player gets media/video-0 and the
        // second media/video-1.
        players.push_back(std::make_shared<FakeVideoPlayer>("media/video-" + std::to_string(players.size())));
        return players.back();
    }
};

// A file that cannot be opened gives empty Bytes and no error, so a match with a non-empty body
// also proves that the file exists.
Bytes readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct PlaybackTest : ::testing::Test, convtest::StoreFixture {
    static constexpr std::int64_t me = 77;
    std::shared_ptr<BubbleScreen> screen = std::make_shared<BubbleScreen>();
    std::shared_ptr<convtest::ScriptedServer> server = std::make_shared<convtest::ScriptedServer>();
    std::shared_ptr<test::FakeAudioOutput> audio = std::make_shared<test::FakeAudioOutput>();
    std::shared_ptr<FakeVideoOutput> video = std::make_shared<FakeVideoOutput>();
    ScriptedFetches fetches;

    // The store is attached under the same user id that the tests pass to the cache helpers, so
    // the clips a bubble writes land in the directories that TearDown empties.
    void SetUp() override {
        screen->store = makeStore(std::nullopt, std::nullopt, server);
        screen->store->attach(server, me);
        playback::setDefaultAudioOutput(audio);
        playback::setDefaultVideoOutput(video);
        fetches.install();
    }
    // Cache files on disk outlive a test. One left behind would let a later test with the same
    // reference play without a fetch and upset its counts.
    void TearDown() override {
        ScriptedFetches::uninstall();
        playback::setDefaultAudioOutput(nullptr);
        playback::setDefaultVideoOutput(nullptr);
        DecryptedMediaCache::removeAll(me, "voice");
        DecryptedMediaCache::removeAll(me, "video");
    }

    // The body ends in the low byte of the id, so clips 5 and 6 have different contents and a
    // mix-up shows when the cache file is compared. Tests that need a failure add it to the
    // fetches afterwards.
    ChatMessage voice(std::int64_t id, std::string ref) {
        auto m = message(id, MessageKind::voice, std::to_string(id) + "\"");
        m.voiceObjectRef = ref;
        m.voiceContentKey = Bytes(32, 7);
        fetches.bodies[ref] = Bytes{'c', 'l', 'i', 'p', static_cast<std::uint8_t>(id)};
        return m;
    }
    // Sets the reference, key and body only. A test adds videoLocalURL or videoDurationMs itself
    // where the outcome depends on them.
    ChatMessage clip(std::int64_t id, std::string ref) {
        auto m = message(id, MessageKind::video);
        m.videoObjectRef = ref;
        m.videoContentKey = Bytes(32, 9);
        fetches.bodies[ref] = Bytes{'m', 'p', '4', static_cast<std::uint8_t>(id)};
        return m;
    }
    // The icon is the first child of the play button. A button without children makes at(0) throw,
    // so a changed layout fails the test instead of reading a wrong symbol.
    static std::string button(TestHost& host, std::int64_t id) {
        return host.get(Query::byId("VoicePlay-" + std::to_string(id))).children.at(0)->symbol.str();
    }
    static bool disabled(TestHost& host, std::int64_t id) { return host.get(Query::byId("VoicePlay-" + std::to_string(id))).disabled; }
};

} // namespace

TEST_F(PlaybackTest, AClipIsFetchedOnceKeptPrivatelyAndPlaysFromTheStartEachTime) {
    screen->messages = {voice(5, "voice/obj-5")};
    TestHost host(screen);
    EXPECT_EQ(button(host, 5), "play.fill");

    // Holding the fetch keeps the bubble in its loading state until release(), so the ellipsis and
    // the disabled button can be checked without a race.
    fetches.hold = true;
    host.tap(Query::byId("VoicePlay-5"));
    EXPECT_EQ(button(host, 5), "ellipsis");
    EXPECT_TRUE(disabled(host, 5));
    fetches.release();
    host.runUntil([&] { return button(host, 5) == "pause.fill"; });
    EXPECT_EQ(button(host, 5), "pause.fill");
    EXPECT_FALSE(disabled(host, 5));

    const fs::path file = VoiceBubbleView::voiceCacheURL(me, "voice/obj-5");
    EXPECT_EQ(file.parent_path(), DecryptedMediaCache::directory(me, "voice"));
    EXPECT_EQ(file.filename().string().find("obj"), std::string::npos) << "the reference chooses no path";
    EXPECT_EQ(readAll(file), fetches.bodies["voice/obj-5"]);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The whole log is compared, so the order matters: category and activation come before the
    // file is opened, and no other call may appear.
    EXPECT_EQ(audio->log, (std::vector<std::string>{"category playback", "activate", "open " + file.filename().string(),
                                                    "play " + file.filename().string()}));

    // Stands for the clip reaching its end. The bubble changes only after settle(), because the
    // coordinator runs its finish action on a later turn.
    audio->last()->finish(true);
    host.settle();
    EXPECT_EQ(button(host, 5), "play.fill");

    host.tap(Query::byId("VoicePlay-5"));
    host.runUntil([&] { return button(host, 5) == "pause.fill"; });
    EXPECT_EQ(fetches.fetches["voice/obj-5"], 1) << "the cached clip is played again";
    EXPECT_EQ(audio->players.size(), 2u) << "each play starts a new player";
    // A tap on a playing clip stops it, and the button is back to idle without waiting for further
    // turns.
    host.tap(Query::byId("VoicePlay-5"));
    EXPECT_EQ(button(host, 5), "play.fill");
    EXPECT_FALSE(audio->last()->isPlaying());
}

TEST_F(PlaybackTest, OneClipPlaysAtATime) {
    screen->messages = {voice(5, "a"), voice(6, "b")};
    TestHost host(screen);
    host.tap(Query::byId("VoicePlay-5"));
    host.runUntil([&] { return button(host, 5) == "pause.fill"; });
    host.tap(Query::byId("VoicePlay-6"));
    host.runUntil([&] { return button(host, 6) == "pause.fill"; });
    // Nobody tapped clip 5 again: starting clip 6 is what returned it to idle.
    EXPECT_EQ(button(host, 5), "play.fill");
    EXPECT_EQ(audio->playing(), 1);
    EXPECT_TRUE(audio->players[1]->isPlaying());
    // The first clip's late end does not touch the second.
    audio->players[0]->finish(true);
    host.settle();
    EXPECT_EQ(button(host, 6), "pause.fill");
}

TEST_F(PlaybackTest, ClipsThatCannotBeFetchedOrPlayedReturnToIdleAndLeaveNoFile) {
    struct Case {
        const char* name;
        // Each row sets one flag. The first two are arranged before the tap, while breaksOff is
        // triggered later because it needs a clip that is already playing.
        bool fetchFails, unplayable, breaksOff;
    };
    for (const Case& c : {Case{"download fails", true, false, false}, Case{"no player for the file", false, true, false},
                          Case{"playback breaks off", false, false, true}}) {
        // The case name is part of the reference, so each row has its own fetch count and its own
        // cache file.
        auto m = voice(8, std::string("r-") + c.name);
        const auto file = VoiceBubbleView::voiceCacheURL(me, *m.voiceObjectRef);
        if (c.fetchFails) fetches.failures[*m.voiceObjectRef] = "offline";
        // The path follows from the user and the reference, so the file name is known before
        // anything has been downloaded.
        if (c.unplayable) audio->unplayable.insert(file.filename().string());
        screen->messages = {m};
        TestHost host(screen);
        host.tap(Query::byId("VoicePlay-8"));
        host.settle();
        if (c.breaksOff) {
            ASSERT_EQ(button(host, 8), "pause.fill");
            // Without this check, the later one that the file is gone would also pass if it had
            // never been written.
            ASSERT_TRUE(fs::exists(file));
            audio->last()->finish(false);
            host.settle();
        }
        EXPECT_EQ(button(host, 8), "play.fill") << c.name;
        EXPECT_FALSE(disabled(host, 8)) << c.name;
        EXPECT_FALSE(fs::exists(file)) << c.name;
        // The failed attempt left no file, so this tap has to fetch again and the count reaches 2.
        // A kept file would leave it at 1.
        host.tap(Query::byId("VoicePlay-8"));
        host.settle();
        EXPECT_EQ(fetches.fetches[*m.voiceObjectRef], 2) << c.name << ": the next tap tries again";
    }
}

TEST_F(PlaybackTest, WithoutClientReferenceOrKeyATapDoesNothing) {
    // voice() fills in both fields and one is cleared again, so each message lacks just the
    // reference or just the key.
    auto noKey = voice(1, "k");
    noKey.voiceContentKey = std::nullopt;
    auto noRef = voice(2, "r");
    noRef.voiceObjectRef = std::nullopt;
    screen->messages = {noKey, noRef};
    TestHost host(screen);
    host.tap(Query::byId("VoicePlay-1"));
    host.tap(Query::byId("VoicePlay-2"));
    EXPECT_EQ(button(host, 1), "play.fill");
    EXPECT_EQ(button(host, 2), "play.fill");

    // A cached clip does not play without a client either.
    auto cached = voice(3, "cached");
    // Writing the file by hand leaves the client as the only thing absent: this message has its
    // reference, its key and a cached clip.
    DecryptedMediaCache::write(VoiceBubbleView::voiceCacheURL(me, "cached"), Bytes{1, 2, 3});
    screen->store->attach(nullptr, me);
    screen->messages = {cached};
    // The host has already drawn the earlier messages, so the screen is told to draw again before
    // bubble 3 can be tapped.
    screen->update();
    host.settle();
    host.tap(Query::byId("VoicePlay-3"));
    EXPECT_EQ(button(host, 3), "play.fill");
    // The map as a whole is checked, which covers the three taps at once. Looking up a single
    // reference with operator[] would add an entry.
    EXPECT_TRUE(fetches.fetches.empty());
    EXPECT_TRUE(audio->log.empty());
}

TEST_F(PlaybackTest, VoiceCacheOfAUserGoesAway) {
    DecryptedMediaCache::write(VoiceBubbleView::voiceCacheURL(me, "x"), Bytes{1});
    // The same reference is written for two users, which shows that the user id is part of the
    // path.
    DecryptedMediaCache::write(VoiceBubbleView::voiceCacheURL(78, "x"), Bytes{2});
    DecryptedMediaCache::removeAll(me, "voice");
    EXPECT_FALSE(fs::exists(VoiceBubbleView::voiceCacheURL(me, "x")));
    EXPECT_TRUE(fs::exists(VoiceBubbleView::voiceCacheURL(78, "x"))) << "another account's clips stay";
    // TearDown clears only user 77, so the other user's directory has to be removed here.
    DecryptedMediaCache::removeAll(78, "voice");
}

// finish() only queues the action. It is called while "first" is set, "second" replaces that
// before the queue runs, and so the log holds "second" alone. Code that sets onFinish must expect
// the latest value to be used, not the one in place when playback ended.
TEST(PlaybackCoordinator, RunsTheCurrentActionOnALaterTurnWhateverTheOutcome) {
    auto coordinator = std::make_shared<PlaybackCoordinator>();
    test::FakeAudioOutput out;
    std::vector<std::string> log;
    auto player = out.makePlayer("x.m4a");
    player->setDelegate(coordinator);
    std::static_pointer_cast<test::FakeAudioPlayer>(player)->finish(false);  // nothing set: nothing happens
    runUntilIdle();
    coordinator->onFinish = [&] { log.push_back("first"); };
    std::static_pointer_cast<test::FakeAudioPlayer>(player)->finish(false);
    EXPECT_TRUE(log.empty()) << "never inside the callback";
    coordinator->onFinish = [&] { log.push_back("second"); };
    runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"second"}) << "read when it runs, after a failed playback too";
}

TEST_F(PlaybackTest, VideoPlaysALocalCopyAtOnceAndDownloadsOtherwise) {
    auto local = clip(1, "v-local");
    local.videoLocalURL = fs::path("/videos/mine.mp4");
    // The dot segments would climb out of the cache directory if the reference were used as a
    // path. The isInside check further down relies on this value.
    auto remote = clip(2, "videos/../../etc/v-remote");
    // 3,600,000 ms are 3,600 s or 60 minutes, and the label keeps counting in minutes: 60:00, not
    // 1:00:00.
    remote.videoDurationMs = 3'600'000;
    auto offline = clip(3, "v-offline");
    offline.videoDurationMs = 0;
    fetches.failures["v-offline"] = "gone";
    screen->messages = {local, remote, offline};
    TestHost host(screen);
    EXPECT_TRUE(host.exists(Query::byText("60:00")));
    EXPECT_EQ(host.findAll(Query::bySymbol("play.circle.fill")).size(), 3u);

    host.tap(Query::byId("VideoBubble-1"));
    EXPECT_EQ(host.presented(), std::vector<Presentation::Style>{Presentation::Style::fullScreenCover});
    EXPECT_EQ(video->opened, std::vector<fs::path>{"/videos/mine.mp4"});
    EXPECT_TRUE(fetches.fetches.empty()) << "a local copy is not downloaded";
    EXPECT_EQ(host.get(Query::byId("VideoPlayerView")).more().piece->options, (std::vector<std::pair<std::string, std::string>>{{"src", "media/video-0"}}));
    // The close button shows a symbol alone: its label names it.
    host.tap(Query::byLabel("关闭"));
    EXPECT_TRUE(host.presented().empty());
    EXPECT_EQ(video->players[0]->pauses, 1) << "closing pauses and drops the player";

    fetches.hold = true;
    host.tap(Query::byId("VideoBubble-2"));
    EXPECT_TRUE(host.exists(Query::byKind(Kind::progress)));
    // The download is still held here, so this second tap arrives while the first is in progress.
    // The fetch count of 1 below shows that it was ignored.
    host.tap(Query::byId("VideoBubble-2"));
    fetches.release();
    host.runUntil([&] { return !host.presented().empty(); });
    EXPECT_EQ(fetches.fetches["videos/../../etc/v-remote"], 1) << "a tap during the download starts nothing";
    const fs::path file = DecryptedMediaCache::file(me, "video", "videos/../../etc/v-remote", "mp4");
    EXPECT_EQ(video->opened.back(), file);
    EXPECT_TRUE(paths::isInside(DecryptedMediaCache::directory(me, "video"), file));
    EXPECT_EQ(readAll(file), fetches.bodies["videos/../../etc/v-remote"]);
    host.tap(Query::byId("VideoPlayerClose"));

    // Capturing starts just before the failing tap, and the count is taken before the second tap,
    // so exactly one log line is expected.
    test::LogCapture log;
    host.tap(Query::byId("VideoBubble-3"));
    host.settle();
    EXPECT_TRUE(host.presented().empty());
    EXPECT_EQ(log.countStartingWith("[VideoBubble] download failed: "), 1u);
    EXPECT_FALSE(host.exists(Query::byKind(Kind::progress)));
    // A failed download also ends the loading state, so the bubble can be tapped again and the
    // count goes to 2.
    host.tap(Query::byId("VideoBubble-3"));
    host.settle();
    EXPECT_EQ(fetches.fetches["v-offline"], 2);
}

TEST_F(PlaybackTest, VideoPosterFallsBackToTheThumbnail) {
    auto m = clip(4, "p");
    // The local photo is present but cannot be decoded, so the poster has to come from the
    // thumbnail. Testing only for missing data would not cover this.
    m.localPhotoData = notAPicture();
    m.photoStrippedThumb = png(20, 15);
    auto plain = clip(5, "q");
    screen->messages = {m, plain};
    TestHost host(screen);
    auto images = host.findAll(Query::byKind(Kind::image));
    int pictures = 0;
    // A true comparison adds 1. Message 4 contributes its thumbnail and message 5, which is given
    // no picture, adds nothing, so the sum is 1.
    for (auto* n : images) pictures += n->more().imageBytes != nullptr;
    EXPECT_EQ(pictures, 1);
}

TEST(VoiceCache, SignOutRemovesTheAccountsClips) {
    ZunoSession session("http://127.0.0.1:9/v1/rpc", "ws://127.0.0.1:9/v1/im/connect");
    // Set by hand in place of a sign-in, and equal to the user id in the cache path below.
    session.currentUserID = 91;
    const auto clip = VoiceBubbleView::voiceCacheURL(91, "voice/1");
    DecryptedMediaCache::write(clip, Bytes{1, 2});
    session.logout();
    // Drains the main executor, so clean-up that was queued there is finished before the files are
    // looked for.
    runUntilIdle();
    EXPECT_FALSE(fs::exists(clip));
    EXPECT_FALSE(fs::exists(DecryptedMediaCache::directory(91, "voice")));
}

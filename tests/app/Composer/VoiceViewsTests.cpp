/*
 * Runs the voice button, the recording bar and the more-actions panel in a test host, each inside
 * a small screen that supplies callbacks and records what they report. For the button, drags go in
 * and the order of callbacks comes out. The bar is driven by advancing the host's clock: its
 * timers call back into a fake recorder, whose changed state is fed to the bar on the next build.
 * Ending a recording takes the bar out of the tree, and its timers have to stop with it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Conversation/Composer/MoreActionsPanel.hpp"
#include "app/Conversation/Composer/VoiceRecordHoldButton.hpp"
#include "app/Conversation/Composer/VoiceRecordingBar.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace std::chrono_literals;

namespace {

// The hold-to-talk button alone, its callbacks written to a log.
struct HoldScreen : Component {
    std::vector<std::string> log;
    // Read through the recordingLocked callback when the button asks, so a test can flip it
    // between drags without rebuilding the view.
    bool locked = false;
    View body() override {
        VoiceRecordHoldButton::Callbacks cb{
            .start = [this] { log.push_back("start"); },
            .lock = [this] { log.push_back("lock"); },
            .cancel = [this] { log.push_back("cancel"); },
            .send = [this] { log.push_back("send"); },
            .recordingLocked = [this] { return locked; },
        };
        return VStack({VoiceRecordHoldButton::make(cb)});
    }
};

// Matches the button by its label, which differs from the visible 按住 说话 that the tests check
// separately.
Query holdButton() { return Query::byLabel("按住录音"); }

// Puts commas only between entries, so start and send give "start,send" and an empty log gives an
// empty string.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& e : v) s += (s.empty() ? "" : ",") + e;
    return s;
}

} // namespace

TEST(VoiceRecordHoldButtonView, SlidesDecideHowThePressEnds) {
    struct Case {
        const char* name;
        double dx, dy;
        const char* log;
    };
    // The short slide of 60 left and 50 up stays inside both zones. The diagonal goes past both,
    // but its sides are equal, so neither arms and it sends.
    const Case cases[]{
        {"a press without movement sends", 0, 0, "start,send"},
        {"slide left past the zone cancels", -120, 10, "start,cancel"},
        {"slide up past the zone locks", -20, -110, "start,lock"},
        {"short slides send", -60, -50, "start,send"},
        {"a diagonal with equal sides sends", -100, -100, "start,send"},
    };
    for (const auto& c : cases) {
        auto screen = std::make_shared<HoldScreen>();
        TestHost t(screen);
        // The last two values are the slide itself; the first two are the same in each case.
        ASSERT_TRUE(t.drag(holdButton(), DragValue{100, 19, c.dx, c.dy})) << c.name;
        EXPECT_EQ(joined(screen->log), c.log) << c.name;
        auto& label = t.get(holdButton());
        EXPECT_EQ(label.text, "按住 说话") << c.name << ": back to its idle look";
    }
}

TEST(VoiceRecordHoldButtonView, APressWhileALockedRecordingRunsStartsNothing) {
    auto screen = std::make_shared<HoldScreen>();
    TestHost t(screen);
    t.drag(holdButton(), DragValue{100, 19, 0, -100});
    EXPECT_EQ(joined(screen->log), "start,lock");

    // Set by hand, because this screen's lock callback only logs and does not change the flag.
    screen->locked = true;
    t.drag(holdButton(), DragValue{100, 19, 0, 0});
    // A slide that would cancel an accepted press, so an unchanged log shows the press was ignored
    // to its end.
    t.drag(holdButton(), DragValue{100, 19, -150, 0});
    EXPECT_EQ(joined(screen->log), "start,lock") << "no second recording, and the locked one is not ended";

    screen->locked = false;
    // The same button has to work again once the flag is off, with no leftover from the two
    // ignored presses.
    t.drag(holdButton(), DragValue{100, 19, 0, 0});
    EXPECT_EQ(joined(screen->log), "start,lock,start,send");
}

namespace {

// A stand-in for the store's recorder: the seconds it reports and a scripted microphone.
struct RecorderFake {
    std::int64_t seconds = 0;
    bool locked = false;
    bool recording = true;
    std::vector<double> meter;
    // Both the position in the script and the number of readings taken, which the tests use to
    // count timer firings.
    std::size_t samples = 0;
    std::vector<std::string> log;

    // Plays the scripted readings in order and then returns 0.5 for as long as it is asked, still
    // counting each call.
    double sample() {
        double v = samples < meter.size() ? meter[samples] : 0.5;
        ++samples;
        return v;
    }
};

struct BarScreen : Component {
    RecorderFake fake;
    View body() override {
        // Once cancelled or sent, the next build leaves the bar out, which is what has to end its
        // timers.
        if (!fake.recording) return VStack({Text("no recording")});
        VoiceRecordingBar::Inputs in{
            .seconds = fake.seconds,
            .locked = fake.locked,
            .sampleLevel = [this] { return fake.sample(); },
            // The host advances its own count from the seconds the bar shows, as the chat does.
            .tick = [this, s = fake.seconds] {
                // The captured s is the count from when this body was built, so a second tick
                // without a rebuild would write the same number again. The invalidate that follows
                // lets the next tick start from the new count.
                fake.seconds = s + 1;
                invalidate();
            },
            .cancel = [this] {
                fake.log.push_back("cancel");
                fake.recording = false;
                invalidate();
            },
            .send = [this] {
                // Sends at least one second: 0 goes out as 1, while 5 stays 5.
                fake.log.push_back("send " + std::to_string(std::max<std::int64_t>(1, fake.seconds)));
                fake.recording = false;
                invalidate();
            },
        };
        return VStack({VoiceRecordingBar::make(in)});
    }
};

// The bar must be in the tree for the lookup. A node owned by another type gives null, which
// callers check before using the result.
std::shared_ptr<VoiceRecordingBar> barOf(TestHost& t) {
    auto& node = t.get(Query::byId("VoiceRecordingBar"));
    return std::dynamic_pointer_cast<VoiceRecordingBar>(node.owner.lock());
}

} // namespace

TEST(VoiceRecordingBarView, ElapsedTimeReadsAsMinutesAndTwoDigitSeconds) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // 65 splits into 1 minute and 05 seconds. Minutes do not roll over into hours, so 3600 reads
    // 60:00.
    for (const auto& c : {Case{0, "0:00"}, Case{59, "0:59"}, Case{60, "1:00"}, Case{65, "1:05"}, Case{600, "10:00"},
                          Case{3600, "60:00"}}) {
        auto screen = std::make_shared<BarScreen>();
        screen->fake.seconds = c.seconds;
        TestHost t(screen);
        EXPECT_TRUE(t.exists(Query::byText(c.text))) << c.seconds << "\n" << t.dump();
    }
}

TEST(VoiceRecordingBarView, TicksEverySecondAndSamplesTheMeterEveryEightyMilliseconds) {
    auto screen = std::make_shared<BarScreen>();
    // One reading in range, one above and one below, which end up stored as 0.3, 1.0 and 0.04.
    screen->fake.meter = {0.3, 2.0, -1.0};
    TestHost t(screen);
    auto bar = barOf(t);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->waveform().levels(), std::vector<double>(24, 0.12)) << "flat when first shown";

    t.advance(80ms);
    EXPECT_EQ(screen->fake.samples, 1u);
    EXPECT_EQ(bar->waveform().levels().back(), 0.3);
    t.advance(80ms);
    t.advance(80ms);
    auto levels = bar->waveform().levels();
    EXPECT_EQ(std::vector<double>(levels.end() - 3, levels.end()), (std::vector<double>{0.3, 1.0, 0.04}))
        << "samples are clamped as they enter";
    EXPECT_EQ(screen->fake.seconds, 0) << "no tick before a second has passed";

    // Three steps of 80 ms made 240, so 760 more brings the clock to exactly one second.
    t.advance(760ms);
    EXPECT_EQ(screen->fake.seconds, 1);
    EXPECT_TRUE(t.exists(Query::byText("0:01")));
    // Moves one second at a time, because each tick adds to the count captured at the last build
    // and needs a rebuild before the next.
    for (int i = 0; i < 4; ++i) t.advance(1s);
    EXPECT_EQ(screen->fake.seconds, 5);
    EXPECT_TRUE(t.exists(Query::byText("0:05")));
    // 5000 / 80 is 62 in whole numbers; the next sample would be due at 5040 ms.
    EXPECT_EQ(screen->fake.samples, 5000u / 80u) << "one sample per 80 ms";
}

TEST(VoiceRecordingBarView, OnlyTheLockedFormOffersDiscardAndSendAndItsTimersStopWithIt) {
    auto screen = std::make_shared<BarScreen>();
    TestHost t(screen);
    EXPECT_TRUE(t.exists(Query::byText("左滑取消 · 上滑锁定")));
    EXPECT_FALSE(t.exists(Query::byLabel("发送语音")));
    EXPECT_FALSE(t.exists(Query::bySymbol("trash")));

    screen->fake.locked = true;
    // The flag was changed outside any callback, so the rebuild has to be requested by hand before
    // the locked form can appear.
    invalidate();
    t.settle();
    EXPECT_TRUE(t.exists(Query::byText("已锁定录音")));
    ASSERT_TRUE(t.tap(Query::byLabel("发送语音")));
    EXPECT_EQ(joined(screen->fake.log), "send 1") << "a locked recording of 0 seconds goes as one second";
    EXPECT_FALSE(t.exists(Query::byId("VoiceRecordingBar")));

    // Copied after the send, so the checks compare against the final counts. Timers still running
    // through the next 3 seconds would add 37 samples and three ticks.
    const auto samples = screen->fake.samples;
    const auto seconds = screen->fake.seconds;
    t.advance(3s);
    EXPECT_EQ(screen->fake.samples, samples) << "the meter timer stopped with the bar";
    EXPECT_EQ(screen->fake.seconds, seconds) << "the tick timer stopped with the bar";
}

TEST(VoiceRecordingBarView, DiscardFromTheLockedBarCancels) {
    auto screen = std::make_shared<BarScreen>();
    screen->fake.locked = true;
    TestHost t(screen);
    ASSERT_TRUE(t.tap(Query::bySymbol("trash")));
    EXPECT_EQ(joined(screen->fake.log), "cancel");
}

namespace {

struct MoreScreen : Component {
    std::vector<MoreAction> opened;
    View body() override {
        // Builds the panel only to take its body, so the buttons' action has to work through the
        // callback after the panel object itself is gone.
        return MoreActionsPanel{[this](MoreAction a) { opened.push_back(a); }}.body();
    }
};

} // namespace

TEST(MoreActionsPanelView, EachButtonReportsItsOwnActionOnce) {
    auto screen = std::make_shared<MoreScreen>();
    TestHost t(screen);
    auto& grid = t.get(Query::byId("MoreActionsPanel"));
    // Collected from the rendered children, so the expected list fixes the display order too.
    std::vector<std::string> order;
    for (auto& child : grid.children) order.emplace_back(child->id);
    EXPECT_EQ(order, (std::vector<std::string>{"album", "camera", "file", "location", "favorites", "contact", "voiceCall",
                                               "videoCall"}));
    for (MoreAction action : moreActionAllCases()) {
        // Emptied before each tap, so the comparison catches a button that reports twice or
        // reports another's action.
        screen->opened.clear();
        ASSERT_TRUE(t.tap(Query::byLabel(std::string(moreActionTitle(action)))));
        EXPECT_EQ(screen->opened, std::vector<MoreAction>{action});
    }
}

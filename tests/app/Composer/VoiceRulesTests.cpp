/*
 * Checks the rules behind hold-to-talk and the waveform as plain values, without any view. A
 * helper plays a list of offsets into a gesture, ends the press and writes what happened as one
 * string, so order and repetition are compared together. Some tests reuse a gesture over several
 * presses to show that nothing carries over from one to the next. The waveform tests push samples
 * into the levels and check both the stored values and the bar heights derived from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/Conversation/Composer/HoldToTalkGesture.hpp"
#include "app/Conversation/Composer/WaveformLevels.hpp"

using namespace zuno;

namespace {

// Offsets from where the press began, not steps from the previous move: -120 followed by -20 means
// the finger came back. Negative dx is left and negative dy is up.
struct Move {
    double dx, dy;
};

// Runs one press through the given movements and returns its end, with the callbacks it made.
std::string press(HoldToTalkGesture& g, const std::vector<Move>& moves, bool locked = false) {
    // A start is logged each time change() returns true, so a second one within a press would
    // appear as "start,start,".
    std::string log;
    for (auto m : moves)
        if (g.change(m.dx, m.dy, locked)) log += "start,";
    switch (g.end()) {
    case HoldToTalkOutcome::none: log += "none"; break;
    case HoldToTalkOutcome::cancel: log += "cancel"; break;
    case HoldToTalkOutcome::lock: log += "lock"; break;
    case HoldToTalkOutcome::send: log += "send"; break;
    }
    return log;
}

} // namespace

TEST(HoldToTalkGesture, TheLastMovementDecidesCancelLockOrSend) {
    struct Case {
        const char* name;
        std::vector<Move> moves;
        const char* label;  // after the last movement
        const char* result;
    };
    // Cancel needs more than 88 to the left and lock more than 72 up, and the larger distance has
    // to be the one that arms. For (-100, -80) both limits are passed and 100 beats 80, so it
    // cancels; for (-90, -90) neither side is larger, so it sends.
    const Case cases[]{
        {"a tap", {{0, 0}}, "录音中", "start,send"},
        {"exactly 88 left does not arm", {{0, 0}, {-88, 0}}, "录音中", "start,send"},
        {"88.5 left arms cancel", {{0, 0}, {-88.5, 10}}, "取消", "start,cancel"},
        {"horizontal dominates: cancel, not lock", {{0, 0}, {-100, -80}}, "取消", "start,cancel"},
        {"vertical dominates: lock", {{0, 0}, {-50, -80}}, "锁定", "start,lock"},
        {"exactly 72 up does not arm", {{0, 0}, {0, -72}}, "录音中", "start,send"},
        {"equal magnitudes arm neither", {{0, 0}, {-90, -90}}, "录音中", "start,send"},
        {"into cancel and back out", {{0, 0}, {-120, 0}, {-20, 0}}, "录音中", "start,send"},
        {"into lock and back out", {{0, 0}, {0, -100}, {0, -30}}, "录音中", "start,send"},
        {"right and down never arm", {{0, 0}, {200, 0}, {0, 200}, {150, 150}}, "录音中", "start,send"},
        {"lock then cancel: the last wins", {{0, 0}, {0, -100}, {-150, -20}}, "取消", "start,cancel"},
    };
    for (const auto& c : cases) {
        // This gesture is left unfinished so its label can be read mid-press; a second one plays
        // the same moves through to the end.
        HoldToTalkGesture g;
        for (auto m : c.moves) g.change(m.dx, m.dy);
        EXPECT_EQ(g.labelText(), c.label) << c.name;
        HoldToTalkGesture fresh;
        EXPECT_EQ(press(fresh, c.moves), c.result) << c.name;
        EXPECT_EQ(fresh.labelText(), "按住 说话") << c.name << ": idle again after the press";
        EXPECT_FALSE(fresh.isRecording() || fresh.willCancel() || fresh.willLock()) << c.name;
    }
}

TEST(HoldToTalkGesture, ZonesFollowTheirParameters) {
    HoldToTalkGesture g(HoldToTalkZones{.cancelDistance = 20, .lockDistance = 10});
    // One past each limit: 21 against 20 here, 11 against 10 below.
    EXPECT_EQ(press(g, {{0, 0}, {-21, 0}}), "start,cancel");
    EXPECT_EQ(press(g, {{0, 0}, {0, -11}}), "start,lock");
}

TEST(HoldToTalkGesture, APressDuringALockedRecordingIsIgnoredWhole) {
    HoldToTalkGesture g;
    EXPECT_EQ(press(g, {{0, 0}, {0, -100}}), "start,lock");
    EXPECT_EQ(press(g, {{0, 0}, {-120, 0}}, /*locked=*/true), "none") << "neither a second start nor a cancel";
    EXPECT_EQ(g.labelText(), "按住 说话");

    // The lock ending in the middle of an ignored press does not turn it into a recording.
    HoldToTalkGesture h;
    // The lock is on at the first movement, which settles the whole press as ignored, although the
    // next movement arrives unlocked.
    h.change(0, 0, true);
    EXPECT_FALSE(h.change(-5, 0, false));
    EXPECT_FALSE(h.isRecording());
    EXPECT_EQ(h.end(), HoldToTalkOutcome::none);

    // A press after the locked recording ended starts again: the button keeps no lock.
    EXPECT_EQ(press(g, {{0, 0}}), "start,send");
}

TEST(WaveformLevels, StartsFlatAndShiftsEachClampedSampleInAtTheEnd) {
    WaveformLevels w;
    ASSERT_EQ(w.levels(), std::vector<double>(24, 0.12));
    for (double l : w.levels()) EXPECT_EQ(waveformBarHeight(l), 6) << "every bar starts at the minimum height";

    struct Case {
        double sample, stored;
    };
    // Stored samples are held between 0.04 and 1, so 1.7 becomes 1 and -0.3 becomes 0.04. NaN
    // needs its own row because comparisons with it are false, so an ordinary clamp could let it
    // through.
    const Case cases[]{{0.5, 0.5}, {1.7, 1}, {-0.3, 0.04}, {0, 0.04}, {0.04, 0.04},
                       {std::numeric_limits<double>::quiet_NaN(), 0.04}, {1, 1}};
    for (const auto& c : cases) {
        // A copy from before the push: its entries from the second on must equal the new list's
        // first 23.
        auto before = w.levels();
        w.push(c.sample);
        ASSERT_EQ(w.levels().size(), 24u);
        EXPECT_EQ(w.levels().back(), c.stored) << c.sample;
        EXPECT_TRUE(std::equal(before.begin() + 1, before.end(), w.levels().begin())) << "the rest moves left by one";
    }
}

TEST(WaveformLevels, BarHeightsRunFromSixToTwentyTwoPoints) {
    struct Case {
        double level, height;
    };
    // The heights fit 22 times the level with a floor of 6: 0.5 gives 11, while 0.27 gives 5.94
    // and is raised to 6.
    for (const auto& c : {Case{0.04, 6}, Case{0.12, 6}, Case{0.27, 6}, Case{0.5, 11}, Case{1, 22}})
        EXPECT_DOUBLE_EQ(waveformBarHeight(c.level), c.height) << c.level;
}

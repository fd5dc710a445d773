#pragma once
#include <string>
#include <vector>

namespace zuno::callFlow {

// The call's phases. There is no call service behind the screen: only the connect button
// moves it on, and hanging up ends it in any phase.
inline constexpr const char* idle = "待呼叫";
inline constexpr const char* calling = "呼叫中";
inline constexpr const char* connected = "通话中";

// The phase after a press on connect.
std::string afterConnect(const std::string& state);
// The connect button's title.
std::string connectTitle(const std::string& state);
// The status line under the title.
std::string subtitle(const std::string& state, bool isGroup);
// The one caption line shown while captions are on.
std::string captionLine(const std::string& state);

// The switches of one call screen.
struct Switches {
    bool muted = false;
    bool speakerEnabled = true;
    bool liveCaptionEnabled = false;
    bool cameraOff = false;
};
// One control of the grid; `flips` names the switch a press flips, empty for one that does nothing.
struct Control {
    std::string title;
    std::string symbol;
    bool active = false;
    std::string flips;
    bool operator==(const Control&) const = default;
};
// The six controls in reading order: the three switches both calls share, then the video or
// the voice call's own three.
std::vector<Control> controls(bool video, const Switches& switches);

// One bar of the voice stage's still waveform.
struct WaveformBar {
    double height = 0;
    bool primary = false;
    bool operator==(const WaveformBar&) const = default;
};
inline constexpr int waveformBarCount = 18;
WaveformBar waveformBar(int index);

// The people the strip shows of a group.
inline constexpr std::size_t shownGroupMembers = 5;

} // namespace zuno::callFlow

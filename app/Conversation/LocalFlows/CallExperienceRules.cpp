/*
 * Derives the call screen's texts, controls and waveform from the phase string and the switches,
 * keeping no state of its own. Phases are compared as text, so callers pass the header's
 * constants.
 */
#include "app/Conversation/LocalFlows/CallExperienceRules.hpp"

namespace zuno::callFlow {

// A press while already connected stays connected.
std::string afterConnect(const std::string& state) { return state == idle ? calling : connected; }

std::string connectTitle(const std::string& state) { return state == idle ? "呼叫" : "接通"; }

std::string subtitle(const std::string& state, bool isGroup) {
    // Fixed text: the time shown does not advance.
    if (state == connected) return "00:28 \u00B7 网络良好 \u00B7 端到端加密";
    if (state == calling) return isGroup ? "正在邀请群成员" : "等待对方接听";
    return "准备发起呼叫";
}

std::string captionLine(const std::string& state) {
    return state == connected ? "张三：这个版本我看到了，右上角现在只剩图标。" : "等待接通后显示实时字幕。";
}

std::vector<Control> controls(bool video, const Switches& s) {
    // The last field of each entry is spelled like the Switches member it flips.
    std::vector<Control> out{
        {"静音", s.muted ? "mic.slash.fill" : "mic", s.muted, "muted"},
        {"免提", s.speakerEnabled ? "speaker.wave.2.fill" : "speaker", s.speakerEnabled, "speakerEnabled"},
        {"字幕", "captions.bubble", s.liveCaptionEnabled, "liveCaptionEnabled"},
    };
    if (video) {
        out.push_back({"关闭画面", s.cameraOff ? "video.slash.fill" : "video", s.cameraOff, "cameraOff"});
        out.push_back({"翻转", "arrow.triangle.2.circlepath.camera", false, ""});
        out.push_back({"共享", "rectangle.on.rectangle", false, ""});
    } else {
        out.push_back({"转视频", "video", false, ""});
        out.push_back({"加人", "person.badge.plus", false, ""});
        out.push_back({"消息", "message", false, ""});
    }
    return out;
}

// Heights cycle through 12, 18, 24, 30 and 36. Index 3 gives 12 + 3 * 6 = 30 and is primary; index
// 5 gives 12 and is not.
WaveformBar waveformBar(int index) { return {12.0 + (index % 5) * 6.0, index % 3 == 0}; }

} // namespace zuno::callFlow

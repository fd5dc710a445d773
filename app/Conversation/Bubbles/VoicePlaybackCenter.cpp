/*
 * Remembers which voice clip is current and the action to run when another takes its place. The
 * player is held weakly, so one that its bubble has released no longer counts as current.
 */
#include "app/Conversation/Bubbles/VoicePlaybackCenter.hpp"

namespace zuno {

VoicePlaybackCenter& VoicePlaybackCenter::shared() {
    static VoicePlaybackCenter center;
    return center;
}

void VoicePlaybackCenter::begin(const std::shared_ptr<playback::AudioPlayer>& player, std::function<void()> stopped) {
    // The new clip is recorded before the old one is stopped, so if stopping leads to an end call
    // for the old player, the new entry is left alone.
    auto previous = current_.lock();
    auto previousStopped = std::move(stopped_);
    current_ = player;
    stopped_ = std::move(stopped);
    if (previous && previous != player) {
        previous->stop();
        if (previousStopped) previousStopped();
    }
}

void VoicePlaybackCenter::end(const playback::AudioPlayer* player) {
    if (!isCurrent(player)) return;
    current_.reset();
    stopped_ = nullptr;
}

bool VoicePlaybackCenter::isCurrent(const playback::AudioPlayer* player) const {
    auto c = current_.lock();
    return c && c.get() == player;
}

} // namespace zuno

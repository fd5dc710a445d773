#pragma once
#include <functional>
#include <memory>

#include "platform/playback/AudioPlayback.hpp"

namespace zuno {

// One voice clip plays at a time: starting a clip stops the one playing before, whose bubble
// hears it through the action it gave. Main executor only.
class VoicePlaybackCenter {
public:
    static VoicePlaybackCenter& shared();

    // `player` is now the clip playing; `stopped` runs if another clip stops it.
    void begin(const std::shared_ptr<playback::AudioPlayer>& player, std::function<void()> stopped);
    // The player stopped or finished: it is no longer the clip playing.
    void end(const playback::AudioPlayer* player);
    bool isCurrent(const playback::AudioPlayer* player) const;

private:
    std::weak_ptr<playback::AudioPlayer> current_;
    std::function<void()> stopped_;
};

} // namespace zuno

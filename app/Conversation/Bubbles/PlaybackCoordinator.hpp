#pragma once
#include <functional>
#include <memory>

#include "platform/playback/AudioPlayback.hpp"

namespace zuno {

// The audio player's delegate of one voice bubble: the player's end of playback, from
// whatever thread reports it, becomes a run of `onFinish` on a later turn of the main
// executor, read when it runs. The success flag is not looked at.
class PlaybackCoordinator final : public playback::AudioPlayerDelegate,
                                  public std::enable_shared_from_this<PlaybackCoordinator> {
public:
    std::function<void()> onFinish = [] {};

    void audioPlayerDidFinishPlaying(playback::AudioPlayer& player, bool successfully) override;
};

} // namespace zuno

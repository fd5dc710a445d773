#include "app/Conversation/Bubbles/PlaybackCoordinator.hpp"

#include "platform/async/MainExecutor.hpp"

namespace zuno {

void PlaybackCoordinator::audioPlayerDidFinishPlaying(playback::AudioPlayer&, bool) {
    // The queued step keeps the coordinator until it has run.
    asio::post(mainExecutor(), [self = shared_from_this()] {
        auto action = self->onFinish;
        if (action) action();
    });
}

} // namespace zuno

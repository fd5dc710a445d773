#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace zuno::playback {

// A clip that could not be opened for playing, or an audio session that refused a change.
class AudioPlaybackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioPlayer;

// Hears how playback ended. The player may call it on any thread.
class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // The clip ran to its end (`successfully`) or broke off while playing.
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) = 0;
};

// One clip loaded for playing. Each play starts at the beginning.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    // False when the clip cannot start.
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // Held weakly: the player never keeps its delegate alive.
    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AudioPlayerDelegate> delegate() const { return delegate_.lock(); }

    // Whether the last play broke off instead of running to its end (a clip the output
    // accepted but could not decode, a page that went away), so its owner can drop the file.
    bool lastPlayFailed() const { return lastPlayFailed_; }

protected:
    // For implementations: tells the delegate, if it is still there.
    void reportFinished(bool successfully) {
        lastPlayFailed_ = !successfully;
        if (auto d = delegate_.lock()) d->audioPlayerDidFinishPlaying(*this, successfully);
    }

private:
    std::weak_ptr<AudioPlayerDelegate> delegate_;
    std::atomic<bool> lastPlayFailed_{false};
};

// The device's audio output: its session and the players made for clip files.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Playback category, default mode, no options. Throws AudioPlaybackError when refused.
    virtual void setPlaybackCategory() = 0;
    virtual void setActive(bool active) = 0;
    // A player for a clip file; throws AudioPlaybackError when the file holds no audio this
    // output can play.
    virtual std::shared_ptr<AudioPlayer> makePlayer(const std::filesystem::path& clip) = 0;
};

// The output the app's players use. Until one is installed it is one that has no speaker: its
// session calls and players fail.
std::shared_ptr<AudioOutput> defaultAudioOutput();
// Installs the output (the browser page's, or a scripted one in tests); null removes it.
void setDefaultAudioOutput(std::shared_ptr<AudioOutput> output);

} // namespace zuno::playback

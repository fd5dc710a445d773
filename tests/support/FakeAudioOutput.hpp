#pragma once
// A scripted audio output for headless tests: it records what its session and players were
// asked to do, refuses the clips a test names, and ends playback when a test says so.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/playback/AudioPlayback.hpp"

namespace zuno::test {

class FakeAudioPlayer final : public playback::AudioPlayer {
public:
    explicit FakeAudioPlayer(std::filesystem::path clip, std::vector<std::string>* log) : clip_(std::move(clip)), log_(log) {}

    bool startFails = false;

    bool play() override {
        log_->push_back("play " + clip_.filename().string());
        if (startFails) return false;
        playing_ = true;
        ++plays;
        return true;
    }
    void stop() override {
        log_->push_back("stop " + clip_.filename().string());
        playing_ = false;
    }
    bool isPlaying() const override { return playing_; }
    const std::filesystem::path& clip() const { return clip_; }
    int plays = 0;

    // The clip ends by itself; the delegate hears it as the platform would tell it.
    void finish(bool successfully = true) {
        playing_ = false;
        reportFinished(successfully);
    }

private:
    std::filesystem::path clip_;
    std::vector<std::string>* log_;
    bool playing_ = false;
};

class FakeAudioOutput final : public playback::AudioOutput {
public:
    // Clip file names for which no player can be made.
    std::set<std::string> unplayable;
    bool sessionRefuses = false;
    std::vector<std::string> log;
    std::vector<std::shared_ptr<FakeAudioPlayer>> players;

    void setPlaybackCategory() override {
        log.push_back("category playback");
        if (sessionRefuses) throw playback::AudioPlaybackError("refused");
    }
    void setActive(bool active) override {
        log.push_back(active ? "activate" : "deactivate");
        if (sessionRefuses) throw playback::AudioPlaybackError("refused");
    }
    std::shared_ptr<playback::AudioPlayer> makePlayer(const std::filesystem::path& clip) override {
        log.push_back("open " + clip.filename().string());
        if (unplayable.count(clip.filename().string())) throw playback::AudioPlaybackError("not audio");
        auto p = std::make_shared<FakeAudioPlayer>(clip, &log);
        players.push_back(p);
        return p;
    }

    std::shared_ptr<FakeAudioPlayer> last() const { return players.empty() ? nullptr : players.back(); }
    int playing() const {
        return static_cast<int>(std::count_if(players.begin(), players.end(), [](auto& p) { return p->isPlaying(); }));
    }
};

} // namespace zuno::test

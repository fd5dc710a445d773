#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Paths.hpp"
#include "platform/playback/AudioClipProbe.hpp"
#include "platform/playback/AudioPlayback.hpp"
#include "tests/support/GeneratedVideo.hpp"

using namespace zuno;
namespace fs = std::filesystem;

TEST(AudioClipProbe, OnlyFilesWithDecodableSoundAreClips) {
    fs::path dir = paths::makeTempDirectory();
    test::GeneratedVideo voice;
    voice.frames = 0;
    voice.audio = true;
    test::writeGeneratedVideo(dir / "voice.m4a", voice);
    test::writeGeneratedVideo(dir / "silent.mp4");
    std::ofstream(dir / "noise.m4a") << "this is not a clip at all, just some bytes of text";

    auto clip = playback::probeAudioClip(dir / "voice.m4a");
    ASSERT_TRUE(clip);
    EXPECT_NEAR(clip->durationSeconds, 0.5, 0.1);
    EXPECT_FALSE(playback::probeAudioClip(dir / "silent.mp4")) << "pictures without sound";
    EXPECT_FALSE(playback::probeAudioClip(dir / "noise.m4a"));
    EXPECT_FALSE(playback::probeAudioClip(dir / "missing.m4a"));
}

TEST(AudioOutput, WithoutAnInstalledOutputNothingPlays) {
    playback::setDefaultAudioOutput(nullptr);
    auto out = playback::defaultAudioOutput();
    ASSERT_TRUE(out);
    EXPECT_THROW(out->setPlaybackCategory(), playback::AudioPlaybackError);
    EXPECT_THROW(out->makePlayer("/nowhere.m4a"), playback::AudioPlaybackError);
}

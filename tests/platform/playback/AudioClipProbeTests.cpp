/*
 * Checks which files the audio probe accepts as clips, using media generated into temporary
 * directories, and how the default audio output behaves when none is installed. Each probe test
 * also includes a good clip, so a probe that refused everything would fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Paths.hpp"
#include "platform/playback/AudioClipProbe.hpp"
#include "platform/playback/AudioPlayback.hpp"
#include "tests/support/GeneratedAudio.hpp"
#include "tests/support/GeneratedVideo.hpp"

using namespace zuno;
namespace fs = std::filesystem;

namespace {

// Half a second of sound as the app sends a voice clip.
void writeVoiceClip(const fs::path& file) {
    // No frames but audio switched on gives sound without pictures, the reverse of silent.mp4
    // below.
    test::GeneratedVideo voice;
    voice.frames = 0;
    voice.audio = true;
    test::writeGeneratedVideo(file, voice);
}

} // namespace

TEST(AudioClipProbe, OnlyFilesWithDecodableSoundAreClips) {
    fs::path dir = paths::makeTempDirectory();
    writeVoiceClip(dir / "voice.m4a");
    test::writeGeneratedVideo(dir / "silent.mp4");
    std::ofstream(dir / "noise.m4a") << "this is not a clip at all, just some bytes of text";

    auto clip = playback::probeAudioClip(dir / "voice.m4a");
    ASSERT_TRUE(clip);
    // Accepts 0.4 to 0.6 s, since encoders work in whole blocks of samples and the length need not
    // match exactly.
    EXPECT_NEAR(clip->durationSeconds, 0.5, 0.1);
    EXPECT_FALSE(playback::probeAudioClip(dir / "silent.mp4")) << "pictures without sound";
    EXPECT_FALSE(playback::probeAudioClip(dir / "noise.m4a"));
    EXPECT_FALSE(playback::probeAudioClip(dir / "missing.m4a"));
}

// A peer's clip is read as the container the app sends and nothing else: no other demuxer, no
// playlist that points the reader at other files or addresses.
TEST(AudioClipProbe, OnlyTheAppsOwnContainerIsRead) {
    fs::path dir = paths::makeTempDirectory();
    writeVoiceClip(dir / "voice.m4a");
    // Real sound under an .m4a name, so its refusal comes from the container and not from missing
    // audio.
    const auto wave = test::toneAsWav({.seconds = 0.5});
    std::ofstream(dir / "wave.m4a", std::ios::binary).write(reinterpret_cast<const char*>(wave.data()),
                                                            static_cast<std::streamsize>(wave.size()));
    // This list and the concat script both name a good clip that exists, so a reader that followed
    // them would succeed and be noticed.
    std::ofstream(dir / "list.m4a") << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" << (dir / "voice.m4a").string()
                                     << "\n#EXT-X-ENDLIST\n";
    std::ofstream(dir / "concat.m4a") << "ffconcat version 1.0\nfile '" << (dir / "voice.m4a").string() << "'\n";

    ASSERT_TRUE(playback::probeAudioClip(dir / "voice.m4a"));
    for (const char* name : {"wave.m4a", "list.m4a", "concat.m4a"})
        EXPECT_FALSE(playback::probeAudioClip(dir / name)) << name;
    fs::remove_all(dir);
}

TEST(AudioOutput, WithoutAnInstalledOutputNothingPlays) {
    // With null installed the getter still returns an object, whose calls throw, so failure
    // arrives as AudioPlaybackError and not as a null pointer.
    playback::setDefaultAudioOutput(nullptr);
    auto out = playback::defaultAudioOutput();
    ASSERT_TRUE(out);
    EXPECT_THROW(out->setPlaybackCategory(), playback::AudioPlaybackError);
    EXPECT_THROW(out->makePlayer("/nowhere.m4a"), playback::AudioPlaybackError);
}

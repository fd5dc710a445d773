// Recordings to AAC clips and the level meter, against sound generated on the spot.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <sys/stat.h>

#include "platform/foundation/Paths.hpp"
#include "platform/media/AudioEncoder.hpp"
#include "platform/media/AudioLevelMeter.hpp"
#include "tests/support/GeneratedAudio.hpp"

namespace zuno::media {
namespace {

namespace fs = std::filesystem;
using test::GeneratedTone;

// The power of a sine of amplitude `a`: its mean square is a²/2.
double sinePower(double amplitude) { return 10 * std::log10(amplitude * amplitude / 2); }

// GoogleTest builds a new fixture object for each test, so each one gets its own directory, and
// the destructor removes it even when a fatal assertion ended the test body early.
class AudioEncoderTest : public ::testing::Test {
protected:
    fs::path dir = paths::makeTempDirectory();
    ~AudioEncoderTest() override {
        // The overload that takes an error code reports a failed removal instead of throwing.
        // Destructors are noexcept by default, so an exception from the cleanup would end the
        // whole test program.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

TEST_F(AudioEncoderTest, RecordingsBecomePrivateAacClipsOfTheirLength) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> recording;
        AacEncoding encoding;
        double seconds;
        // The amplitude gives the expected loudness through sinePower: 0.5 has the mean square
        // 0.125, about -9.03 dB, and 0.25 has 0.03125, about -15.05 dB.
        double amplitude;
    };
    const Case cases[] = {
        {"browser Opus in WebM", test::toneAsWebmOpus({.seconds = 1.5, .amplitude = 0.5}), {}, 1.5, 0.5},
        {"PCM in WAV", test::toneAsWav({.seconds = 0.7, .amplitude = 0.25, .sampleRate = 22050}), {}, 0.7, 0.25},
        {"stereo at 48 kHz", test::toneAsWav({.seconds = 1.0, .amplitude = 0.5, .channels = 2}),
         {.sampleRate = 48000, .channels = 2, .bitRate = 128000}, 1.0, 0.5},
    };
    // The umask belongs to the whole process, so the old value is kept and put back after the
    // loop.
    const mode_t previous = ::umask(022); // a plain create would give 0644
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string(c.name) + ".m4a");
        const double seconds = encodeM4A(c.recording, file, c.encoding);
        // AAC codes sound in packets of 1024 samples, about 21 ms at 48 kHz, so a clip's length is
        // compared with some slack rather than exactly.
        EXPECT_NEAR(seconds, c.seconds, 0.05);
        struct stat st{};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const auto facts = test::inspectAudioFile(file);
        EXPECT_EQ(facts.brand, "M4A ");
        EXPECT_EQ(facts.codec, "aac");
        // Rate and channel count are checked against the requested encoding, not against the
        // recording: the WAV made at 22050 Hz has to come out at whatever rate the default
        // encoding names.
        EXPECT_EQ(facts.sampleRate, c.encoding.sampleRate);
        EXPECT_EQ(facts.channels, c.encoding.channels);
        EXPECT_NEAR(facts.decodedSeconds, c.seconds, 0.05);
        // The tone itself survives, not just a clip of the right length.
        EXPECT_NEAR(10 * std::log10(facts.meanSquare), sinePower(c.amplitude), 1.0);
    }
    ::umask(previous);
}

TEST_F(AudioEncoderTest, WhatCannotBecomeAClipThrowsAndLeavesNoFile) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(4096);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    auto webm = test::toneAsWebmOpus({.seconds = 0.5});
    const std::vector<std::uint8_t> header(webm.begin(), webm.begin() + 40);
    // The container's header intact, every packet after it zeroed: nothing decodes.
    auto silentPackets = test::toneAsWav({.seconds = 0.2});
    // Shortening the WAV to 44 bytes removes the samples altogether and leaves the header bytes as
    // they were.
    silentPackets.resize(44);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> recording;
        AacEncoding encoding;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"noise", noise, {}},
        {"a header cut short", header, {}},
        {"a header without sound", silentPackets, {}},
        {"three channels", test::toneAsWav({.seconds = 0.2}), {.channels = 3}},
        {"a rate AAC does not have", test::toneAsWav({.seconds = 0.2}), {.sampleRate = 12345}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so no case may leave a file behind, not even a partial one
        // from an encoder that failed after opening its output.
        const fs::path file = dir / "clip.m4a";
        EXPECT_THROW(encodeM4A(c.recording, file, c.encoding), AudioError);
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST(AudioLevelMeter, PowerIsThatOfTheSoundDecodedSinceTheLastReading) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> recording;
        double amplitude;
        // The tolerance is in decibels. PCM keeps the level almost exactly, the quiet tone gets
        // more room because 16-bit rounding weighs more at amplitude 0.01 (about -43 dB), and
        // lossy Opus gets a whole decibel.
        double tolerance;
    };
    const Case cases[] = {
        {"PCM", test::toneAsWav({.seconds = 0.5, .amplitude = 0.5}), 0.5, 0.05},
        {"quiet PCM", test::toneAsWav({.seconds = 0.5, .amplitude = 0.01}), 0.01, 0.1},
        {"Opus", test::toneAsWebmOpus({.seconds = 0.5, .amplitude = 0.5}), 0.5, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioLevelMeter meter;
        ASSERT_TRUE(meter.update(c.recording));
        // Reading a channel uses up what was decoded for it, so the order matters: this first call
        // gets the tone's power and the same call below gets silentPower.
        EXPECT_NEAR(meter.averagePower(0), sinePower(c.amplitude), c.tolerance);
        EXPECT_EQ(meter.averagePower(0), silentPower) << "nothing new since the last reading";
        EXPECT_EQ(meter.averagePower(1), silentPower) << "a mono recording has no second channel";
    }
}

TEST(AudioLevelMeter, AGrowingRecordingIsDecodedOnceAsItArrives) {
    // A silent second, then a loud one, arriving a tenth of a second at a time. Decoding the whole
    // recording again at every update would mix the silence into the loud readings.
    const GeneratedTone tone{.seconds = 2.0, .amplitude = 0.5, .sampleRate = 48000, .silentLead = 1.0};
    const auto recording = test::toneAsWav(tone);
    // The tone is mono with two bytes per sample, so a second takes 96000 bytes and a step of 9600
    // bytes is a tenth of a second. The sound starts after the 44-byte header.
    const std::size_t header = 44, perSecond = 48000 * 2, step = perSecond / 10;
    AudioLevelMeter meter;
    // An update that cannot read the header yet returns false but must leave the meter usable,
    // because the same meter takes the longer pieces below.
    EXPECT_FALSE(meter.update(std::span(recording).first(20))) << "too short for its header";
    EXPECT_EQ(meter.averagePower(0), silentPower);
    int silent = 0, loud = 0;
    for (std::size_t end = header + step; end <= recording.size(); end += step) {
        // Each update gets the recording from its first byte, not just the new piece; the meter
        // itself has to remember how far it has decoded.
        ASSERT_TRUE(meter.update(std::span(recording).first(end)));
        // Reading after every update limits each value to the newest sound. Averaged over
        // everything up to 1.5 s, a third of it loud, the power would be about -13.8 dB instead of
        // -9.03 dB.
        const double power = meter.averagePower(0);
        const double seconds = static_cast<double>(end - header) / perSecond;
        // The packet that might be cut short waits for the next update: a reading lags a little.
        if (seconds < 0.95) {
            ++silent;
            EXPECT_EQ(power, silentPower) << seconds << " s";
        } else if (seconds > 1.25) {
            // Readings between 0.95 s and 1.25 s are left unchecked, because a lagging one can
            // hold both silence and tone.
            ++loud;
            EXPECT_NEAR(power, sinePower(0.5), 0.1) << seconds << " s";
        }
    }
    // These counts keep the loop from passing without checking anything. The steps at 0.1 to 0.9 s
    // give nine silent readings and those at 1.3 to 2.0 s give eight loud ones, so the limits
    // leave a little room.
    EXPECT_GE(silent, 8);
    EXPECT_GE(loud, 6);
}

TEST(AudioLevelMeter, ARecordersStreamCutAnywhereKeepsItsLevel) {
    const auto recording = test::toneAsWebmOpus({.seconds = 2.0, .amplitude = 0.5});
    AudioLevelMeter meter;
    int readings = 0;
    // Pieces that end mid-packet, as a recorder's chunks do.
    for (std::size_t end = 1500; end < recording.size(); end += 1500) {
        // The first pieces may end before the stream can be opened; the loop then goes on with a
        // longer prefix on the same meter.
        if (!meter.update(std::span(recording).first(end))) continue;
        const double power = meter.averagePower(0);
        if (power == silentPower) continue; // no whole packet arrived since the last piece
        ++readings;
        EXPECT_NEAR(power, sinePower(0.5), 1.0) << "up to byte " << end;
    }
    // Both skips above could hide a meter that never decodes anything, so a minimum number of real
    // readings is required.
    EXPECT_GE(readings, 5);
}

TEST(AudioLevelMeter, UnreadableBytesReadAsSilence) {
    std::vector<std::uint8_t> noise(2048);
    std::mt19937 random(3);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    AudioLevelMeter meter;
    EXPECT_FALSE(meter.update(noise));
    EXPECT_EQ(meter.averagePower(0), silentPower);
}

TEST(AudioLevelMeter, PowerInDecibelsFullScale) {
    struct Case {
        double meanSquare, dbfs;
    };
    // The value is ten times the base-10 logarithm of the mean square: 0.5 gives -3.0103 and 0.01
    // gives -20. Zero and negative input have no usable logarithm, and 1e-30 would be -300 dB, so
    // all three give the floor, silentPower.
    for (const auto& c : {Case{1, 0}, Case{0.5, -3.0103}, Case{0.01, -20}, Case{0, silentPower}, Case{1e-30, silentPower},
                          Case{-1, silentPower}})
        EXPECT_NEAR(powerDbfs(c.meanSquare), c.dbfs, 1e-3) << c.meanSquare;
}

} // namespace
} // namespace zuno::media

/*
 * Measures how loud a growing recording is, one channel at a time. Each update reopens the whole
 * recording and counts its audio packets from the start, but decodes only those beyond the count
 * kept from earlier updates. Decoded samples are squared and added to running sums, which
 * averagePower turns into decibels and then clears. The decoder, packet count and sums persist
 * between calls, so one meter has to stay with one recording.
 */
#include "platform/media/AudioLevelMeter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/media/AudioInput.hpp"

namespace zuno::media {

namespace {

// Copies the bytes out instead of casting the pointer, which avoids alignment and aliasing
// trouble.
template <class T>
T load(const std::uint8_t* base, int index) {
    T v;
    std::memcpy(&v, base + static_cast<std::size_t>(index) * sizeof(T), sizeof(T));
    return v;
}

// One sample scaled to −1...1, whatever the decoder's sample format.
double sampleAt(const AVFrame* f, int channel, int index) {
    const auto format = static_cast<AVSampleFormat>(f->format);
    const bool planar = av_sample_fmt_is_planar(format);
    // Planar formats keep a plane per channel, while packed ones interleave them all in plane 0.
    // In packed stereo, sample 3 of channel 1 is at 3 * 2 + 1 = 7.
    const std::uint8_t* base = f->extended_data[planar ? channel : 0];
    const int i = planar ? index : index * f->ch_layout.nb_channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    // Unsigned 8-bit sound rests at 128, so 0 becomes -1 and 255 about 0.99.
    case AV_SAMPLE_FMT_U8: return (static_cast<double>(base[i]) - 128) / 128;
    case AV_SAMPLE_FMT_S16: return load<std::int16_t>(base, i) / 32768.0;
    case AV_SAMPLE_FMT_S32: return load<std::int32_t>(base, i) / 2147483648.0;
    case AV_SAMPLE_FMT_S64: return static_cast<double>(load<std::int64_t>(base, i)) / 9223372036854775808.0;
    case AV_SAMPLE_FMT_FLT: return load<float>(base, i);
    case AV_SAMPLE_FMT_DBL: return load<double>(base, i);
    default: return 0;
    }
}

} // namespace

double powerDbfs(double meanSquare) {
    // Written as a negation so that a NaN counts as silence too, and the logarithm never sees
    // zero.
    if (!(meanSquare > 0)) return silentPower;
    // The mean square of a full-scale square wave is 1: 0 dBFS.
    return std::max(silentPower, 10 * std::log10(meanSquare));
}

struct AudioLevelMeter::Impl {
    ff::Codec dec;
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::int64_t packetsDecoded = 0;
    std::vector<double> sums;
    std::vector<std::int64_t> counts;
    ff::Frame frame = ff::makeFrame();

    void measure(const AVFrame* f) {
        // The sums were sized when the decoder was opened; a frame with more channels has the
        // extra ones ignored.
        const int channels = std::min<int>(f->ch_layout.nb_channels, static_cast<int>(sums.size()));
        for (int c = 0; c < channels; ++c) {
            double sum = 0;
            for (int i = 0; i < f->nb_samples; ++i) {
                // Float decoders may overshoot full scale, or carry what is no number at all.
                const double s = sampleAt(f, c, i);
                const double clipped = std::isfinite(s) ? std::clamp(s, -1.0, 1.0) : 0.0;
                sum += clipped * clipped;
            }
            sums[c] += sum;
            counts[c] += f->nb_samples;
        }
    }

    void decode(const AVPacket* packet) {
        ff::decode(dec.get(), packet, frame.get(), [this](const AVFrame* f) { measure(f); });
        ++packetsDecoded;
    }
};

AudioLevelMeter::AudioLevelMeter() : impl_(std::make_unique<Impl>()) {}
AudioLevelMeter::~AudioLevelMeter() = default;

bool AudioLevelMeter::update(std::span<const std::uint8_t> recording) {
    Impl& m = *impl_;
    try {
        ff::AudioInput input(recording, false);
        const AVCodecParameters* par = input.stream()->codecpar;
        // The decoder stays open across updates because later packets continue from the state that
        // earlier ones left in it.
        if (!m.dec) {
            m.dec = input.openDecoder();
            m.codec = par->codec_id;
            const auto channels = static_cast<std::size_t>(std::max(1, m.dec->ch_layout.nb_channels));
            m.sums.assign(channels, 0);
            m.counts.assign(channels, 0);
        } else if (par->codec_id != m.codec) {
            return false;
        }
        // Packets come again from the start on every update; those decoded before are skipped,
        // and the last one read is held back until a later packet shows it complete.
        auto held = ff::makePacket();
        auto next = ff::makePacket();
        bool holding = false;
        std::int64_t index = 0;
        // Running out of packets is the normal end here, as the recording is still being written.
        while (av_read_frame(input.format(), next.get()) >= 0) {
            if (next->stream_index != input.streamIndex()) {
                av_packet_unref(next.get());
                continue;
            }
            // With three audio packets the first update decodes 0 and 1 and leaves 2 held. If the
            // next update finds five, indexes 0 and 1 are skipped, 2 and 3 are decoded, and 4
            // waits.
            if (holding && index++ >= m.packetsDecoded) m.decode(held.get());
            av_packet_unref(held.get());
            std::swap(held, next);
            holding = true;
        }
        return true;
    } catch (const VideoError&) {
        return false;
    }
}

double AudioLevelMeter::averagePower(int channel) {
    Impl& m = *impl_;
    if (channel < 0 || static_cast<std::size_t>(channel) >= m.sums.size()) return silentPower;
    const auto c = static_cast<std::size_t>(channel);
    const double power = m.counts[c] > 0 ? powerDbfs(m.sums[c] / static_cast<double>(m.counts[c])) : silentPower;
    // Only this channel starts over; the others keep adding up until they are read.
    m.sums[c] = 0;
    m.counts[c] = 0;
    return power;
}

} // namespace zuno::media

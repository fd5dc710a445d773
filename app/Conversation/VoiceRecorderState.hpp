/*
 * Holds the recorder's state as one variant, so a duration exists only in the cases that carry
 * one. The factories build a state, is() asks which case it holds, and elapsedSeconds() reads the
 * duration whatever the case. Equality compares case and content: recording(3) equals neither
 * recording(4) nor locked(3).
 */
#pragma once
#include <cstdint>
#include <variant>

namespace zuno {

// The hold-to-talk recorder's state; `seconds` is whole elapsed seconds.
struct VoiceRecorderState {
    struct Recording {
        std::int64_t seconds = 0;
        bool operator==(const Recording&) const = default;
    };
    struct Locked {
        std::int64_t seconds = 0;
        bool operator==(const Locked&) const = default;
    };
    struct Stopped {
        std::int64_t seconds = 0;
        bool operator==(const Stopped&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    struct TranscribeRequested {
        bool operator==(const TranscribeRequested&) const = default;
    };
    using Case = std::variant<Recording, Locked, Stopped, Idle, Cancelled, TranscribeRequested>;

    // Set explicitly, because a default-constructed variant would hold its first alternative,
    // Recording.
    Case value = Idle{};

    static VoiceRecorderState recording(std::int64_t s) { return {Recording{s}}; }
    static VoiceRecorderState locked(std::int64_t s) { return {Locked{s}}; }
    static VoiceRecorderState stopped(std::int64_t s) { return {Stopped{s}}; }
    static VoiceRecorderState idle() { return {Idle{}}; }
    static VoiceRecorderState cancelled() { return {Cancelled{}}; }
    static VoiceRecorderState transcribeRequested() { return {TranscribeRequested{}}; }

    // C must be one of the alternatives of Case, or the call does not compile.
    template <class C>
    bool is() const { return std::holds_alternative<C>(value); }
    // The seconds of recording, locked or stopped; 0 otherwise.
    std::int64_t elapsedSeconds() const {
        // get_if gives null for a case not held, so locked(7) passes over the first test and
        // returns 7 from the second.
        if (auto r = std::get_if<Recording>(&value)) return r->seconds;
        if (auto l = std::get_if<Locked>(&value)) return l->seconds;
        if (auto s = std::get_if<Stopped>(&value)) return s->seconds;
        return 0;
    }

    bool operator==(const VoiceRecorderState&) const = default;
};

} // namespace zuno

#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zuno {

// Status of one update stream; the number is the code the SQLite store keeps.
enum class SyncStreamStatus : std::int32_t {
    notStarted = 0,
    ready = 1,
    gapDetected = 2,
    failedRetryable = 3,
    failedFatal = 4,
};

struct SyncStreamState {
    std::uint32_t domainID = 0;
    std::int64_t streamID = 0;
    std::uint64_t position = 0;
    SyncStreamStatus status = SyncStreamStatus::notStarted;
    std::optional<std::string> errorCode;
    std::optional<std::string> errorMessage;

    bool operator==(const SyncStreamState&) const = default;
};

// Per-stream position and status behind the object-update pipeline. Streams are keyed by
// (domain id, stream id) and start at position 0. Only position() throws, when a store cannot
// read a position it keeps; the rest absorb their failures, and state() reads them as absent.
class SyncStateStoring {
public:
    virtual ~SyncStateStoring() = default;

    virtual std::uint64_t position(std::uint32_t domainID, std::int64_t streamID) = 0;
    virtual SyncStreamState state(std::uint32_t domainID, std::int64_t streamID) = 0;
    virtual void advance(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position) = 0;
    virtual void markGap(std::uint32_t domainID, std::int64_t streamID, std::uint64_t expected, std::uint64_t got) = 0;
    virtual void markFailed(std::uint32_t domainID, std::int64_t streamID, const std::string& code,
                            const std::string& message) = 0;

    // Runs `work` (the object store's apply) and advances the stream to `position` as one unit:
    // both land or, when either throws, neither does. The error is rethrown.
    // Stores without transactions run the work, then advance.
    virtual void applyAndAdvance(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position,
                                 const std::function<void()>& work) {
        work();
        advance(domainID, streamID, position);
    }

    // Runs `work`, which makes several applyAndAdvance calls, under one commit: each call still
    // lands whole or not at all, and what landed commits together when `work` returns. Stores
    // without transactions just run it.
    virtual void commitTogether(const std::function<void()>& work) { work(); }
};

} // namespace zuno

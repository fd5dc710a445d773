/*
 * Keeps one state per stream and changes it by copy, edit and write back, all under one hold of
 * the lock. Only advance moves a position; the mark methods change the status and the error and
 * leave the position alone.
 */
#include "core/Sync/SyncStateStore.hpp"

namespace zuno {

// The caller must hold lock_. An unknown stream yields a default at position 0 without being
// stored.
SyncStreamState SyncStateStore::current(std::uint32_t domainID, std::int64_t streamID) const {
    auto it = states_.find({domainID, streamID});
    if (it != states_.end()) return it->second;
    return SyncStreamState{domainID, streamID, 0, SyncStreamStatus::notStarted, std::nullopt, std::nullopt};
}

std::uint64_t SyncStateStore::position(std::uint32_t domainID, std::int64_t streamID) {
    // Takes no lock here, since state() does and std::mutex is not recursive.
    return state(domainID, streamID).position;
}

SyncStreamState SyncStateStore::state(std::uint32_t domainID, std::int64_t streamID) {
    std::lock_guard guard(lock_);
    return current(domainID, streamID);
}

void SyncStateStore::advance(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position) {
    std::lock_guard guard(lock_);
    auto s = current(domainID, streamID);
    // Positions only rise. After a gap at 5, advance to 5 changes nothing and the gap stays;
    // advance to 6 stores 6, sets ready and clears the error.
    if (!(s.position < position)) return;
    s.position = position;
    s.status = SyncStreamStatus::ready;
    s.errorCode.reset();
    s.errorMessage.reset();
    states_[{domainID, streamID}] = std::move(s);
}

void SyncStateStore::markGap(std::uint32_t domainID, std::int64_t streamID, std::uint64_t expected, std::uint64_t got) {
    std::lock_guard guard(lock_);
    auto s = current(domainID, streamID);
    s.status = SyncStreamStatus::gapDetected;
    s.errorCode = "gap_detected";
    s.errorMessage = "expected " + std::to_string(expected) + ", got " + std::to_string(got);
    states_[{domainID, streamID}] = std::move(s);
}

void SyncStateStore::markFailed(std::uint32_t domainID, std::int64_t streamID, const std::string& code,
                                const std::string& message) {
    std::lock_guard guard(lock_);
    auto s = current(domainID, streamID);
    s.status = SyncStreamStatus::failedRetryable;
    s.errorCode = code;
    s.errorMessage = message;
    states_[{domainID, streamID}] = std::move(s);
}

} // namespace zuno

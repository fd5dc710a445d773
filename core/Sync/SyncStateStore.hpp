/*
 * Implements the per-stream calls over a map and inherits applyAndAdvance and commitTogether. The
 * work passed to those therefore runs outside lock_, and a throw from it skips the advance.
 */
#pragma once
#include <map>
#include <mutex>
#include <utility>

#include "core/Sync/SyncStateStoring.hpp"

namespace zuno {

// Sync states in memory under one lock; nothing survives the object.
class SyncStateStore : public SyncStateStoring {
public:
    SyncStateStore() = default;

    std::uint64_t position(std::uint32_t domainID, std::int64_t streamID) override;
    SyncStreamState state(std::uint32_t domainID, std::int64_t streamID) override;
    void advance(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position) override;
    void markGap(std::uint32_t domainID, std::int64_t streamID, std::uint64_t expected, std::uint64_t got) override;
    void markFailed(std::uint32_t domainID, std::int64_t streamID, const std::string& code,
                    const std::string& message) override;

private:
    using Key = std::pair<std::uint32_t, std::int64_t>;
    // Returns a copy, so an edit counts only once it is written back to states_.
    SyncStreamState current(std::uint32_t domainID, std::int64_t streamID) const;

    std::mutex lock_;
    // Has entries only for streams that were advanced or marked; reading adds none.
    std::map<Key, SyncStreamState> states_;
};

} // namespace zuno

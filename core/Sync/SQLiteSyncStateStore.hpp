#pragma once
#include <memory>
#include <optional>

#include "core/Sync/SyncStateStoring.hpp"

namespace zuno {

class LocalDatabase;

// Sync states in the sync_states table, so positions survive restarts. Numeric error codes:
// 0 none, 1 gap, 2 failure (the failure's text code leads the message). A failed read of the
// position is thrown by position(), and the writes that would store it skip instead; every
// other database error is swallowed: state() reads a failed read as a stream with no record, a
// failed write leaves the row as it was. Positions above 2^63 - 1 cannot be stored: such an
// advance changes nothing.
class SQLiteSyncStateStore : public SyncStateStoring {
public:
    explicit SQLiteSyncStateStore(std::shared_ptr<LocalDatabase> database) : database_(std::move(database)) {}

    std::uint64_t position(std::uint32_t domainID, std::int64_t streamID) override;
    SyncStreamState state(std::uint32_t domainID, std::int64_t streamID) override;
    void advance(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position) override;
    void markGap(std::uint32_t domainID, std::int64_t streamID, std::uint64_t expected, std::uint64_t got) override;
    void markFailed(std::uint32_t domainID, std::int64_t streamID, const std::string& code,
                    const std::string& message) override;
    // One transaction for the work and the new position; a failed position write rolls back
    // the work too (and is rethrown), so a batch never lands without its position.
    void applyAndAdvance(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position,
                         const std::function<void()>& work) override;
    // One transaction; each applyAndAdvance inside it is a savepoint.
    void commitTogether(const std::function<void()>& work) override;

private:
    // None when the row cannot be read.
    std::optional<std::uint64_t> readablePosition(std::uint32_t domainID, std::int64_t streamID);

    std::shared_ptr<LocalDatabase> database_;
};

} // namespace zuno

/*
 * Keeps each stream's position, status and last error in one database row. An upsert writes the
 * position along with the status, so the gap and failure marks first read the stored position and
 * write it back unchanged, and give up if it cannot be read. Work and its new position share one
 * transaction, which may itself run inside the group transaction of commitTogether. The marks and
 * advance swallow database errors; applyAndAdvance and commitTogether let them out.
 */
#include "core/Sync/SQLiteSyncStateStore.hpp"

#include <limits>
#include <stdexcept>

#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

namespace {

// Positions are unsigned in memory but handed to the database as signed 64-bit integers, so a
// larger one would turn negative.
constexpr auto maxStoredPosition = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The writers below store 1 after an advance, 2 for a gap and 3 for a failure. An unknown code
// reads as not started.
SyncStreamStatus statusFromCode(std::int32_t code) {
    switch (code) {
    case 1: return SyncStreamStatus::ready;
    case 2: return SyncStreamStatus::gapDetected;
    case 3: return SyncStreamStatus::failedRetryable;
    case 4: return SyncStreamStatus::failedFatal;
    default: return SyncStreamStatus::notStarted;
    }
}

} // namespace

SyncStreamState SQLiteSyncStateStore::state(std::uint32_t domainID, std::int64_t streamID) {
    SyncStreamState s{domainID, streamID, 0, SyncStreamStatus::notStarted, std::nullopt, std::nullopt};
    std::optional<DBSyncState> row;
    try {
        row = database_->syncState(static_cast<std::int64_t>(domainID), streamID);
    } catch (const std::exception&) {
        return s;
    }
    if (!row) return s;
    // A negative value is taken as 0, since the cast would make it a huge position.
    s.position = row->position < 0 ? 0 : static_cast<std::uint64_t>(row->position);
    s.status = statusFromCode(row->state);
    // This is the numeric code as text, "1" or "2" for the marks written below; the code given to
    // markFailed is found only at the start of the message.
    if (row->errorCode != 0) s.errorCode = std::to_string(row->errorCode);
    if (!row->errorMessage.empty()) s.errorMessage = row->errorMessage;
    return s;
}

// Unlike state(), a failed read is thrown: taken as 0 it would let the pipeline accept an old
// envelope, and the writes below would store 0 over the real position.
std::uint64_t SQLiteSyncStateStore::position(std::uint32_t domainID, std::int64_t streamID) {
    auto row = database_->syncState(static_cast<std::int64_t>(domainID), streamID);
    if (!row || row->position < 0) return 0;
    return static_cast<std::uint64_t>(row->position);
}

// A stream without a row gives 0, not none, so its first gap or failure can still be recorded.
std::optional<std::uint64_t> SQLiteSyncStateStore::readablePosition(std::uint32_t domainID, std::int64_t streamID) {
    try {
        return position(domainID, streamID);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void SQLiteSyncStateStore::advance(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position) {
    if (position > maxStoredPosition) return;
    const auto current = readablePosition(domainID, streamID);
    // Moves forward only: with 7 stored, 7 changes nothing and 9 is written, although 8 was never
    // seen.
    if (!current || !(*current < position)) return;
    try {
        // Writing the position also sets the status to ready and clears an earlier error.
        database_->upsertSyncState(domainID, streamID, static_cast<std::int64_t>(position), 1, 0, "");
    } catch (const std::exception&) {
    }
}

void SQLiteSyncStateStore::markGap(std::uint32_t domainID, std::int64_t streamID, std::uint64_t expected,
                                   std::uint64_t got) {
    const auto current = readablePosition(domainID, streamID);
    if (!current) return;
    try {
        database_->upsertSyncState(domainID, streamID, static_cast<std::int64_t>(*current), 2, 1,
                                   "expected " + std::to_string(expected) + ", got " + std::to_string(got));
    } catch (const std::exception&) {
    }
}

void SQLiteSyncStateStore::markFailed(std::uint32_t domainID, std::int64_t streamID, const std::string& code,
                                      const std::string& message) {
    const auto current = readablePosition(domainID, streamID);
    if (!current) return;
    try {
        // The text code leads the message, as in "unknown_type: unknown object type 42".
        database_->upsertSyncState(domainID, streamID, static_cast<std::int64_t>(*current), 3, 2, code + ": " + message);
    } catch (const std::exception&) {
    }
}

void SQLiteSyncStateStore::applyAndAdvance(std::uint32_t domainID, std::int64_t streamID, std::uint64_t position,
                                           const std::function<void()>& work) {
    // Thrown before the work runs; returning quietly, as advance does, would tell the caller that
    // the batch had landed.
    if (position > maxStoredPosition)
        throw std::out_of_range("stream position " + std::to_string(position) + " cannot be stored");
    database_->transaction([&] {
        work();
        // This read is inside the transaction too, so if it throws, the work is undone with it.
        auto row = database_->syncState(static_cast<std::int64_t>(domainID), streamID);
        const std::int64_t current = row && row->position > 0 ? row->position : 0;
        // If the row is already at or past this position, the work still commits and the row stays
        // as it is.
        if (static_cast<std::uint64_t>(current) < position)
            database_->upsertSyncState(domainID, streamID, static_cast<std::int64_t>(position), 1, 0, "");
    });
}

// An exception leaving the work undoes the whole group, so the work must catch any error that
// should cost only one envelope.
void SQLiteSyncStateStore::commitTogether(const std::function<void()>& work) { database_->transaction(work); }

} // namespace zuno

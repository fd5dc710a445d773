/*
 * Converts media upload tasks between their stored rows and the snapshots the runtime hands out.
 * Saving turns the state into text through one table and upserts the row; restoring parses that
 * text back and turns tasks that cannot continue into permanent failures. Each repair is written
 * back before the list is returned, so a caller gets what was saved.
 */
#include "core/Runtime/MediaRuntime.hpp"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

namespace {

// Both lookups below read this table, so a state added to the enum needs an entry here; without
// one it would be saved as empty text and come back as unknown.
constexpr std::array<std::pair<MediaTaskRuntimeState, std::string_view>, 5> stateTexts{{
    {MediaTaskRuntimeState::completed, "completed"},
    {MediaTaskRuntimeState::failedRetryable, "failedRetryable"},
    {MediaTaskRuntimeState::failedPermanent, "failedPermanent"},
    {MediaTaskRuntimeState::uploading, "uploading"},
    {MediaTaskRuntimeState::cancelled, "cancelled"},
}};

// Fields are filled by position, so their order must match the struct; the two optionals replace
// the row's values only when given.
MediaTaskSnapshot snapshotFromRow(const DBMediaTask& row, MediaTaskRuntimeState state,
                                  std::optional<bool> retryable = std::nullopt,
                                  std::optional<std::string> errorMessage = std::nullopt) {
    return MediaTaskSnapshot{row.clientRequestID, row.mediaFileID,    row.objectID,
                             row.headerVersion,   row.envelope,       state,
                             retryable.value_or(row.retryable),       row.localFilePath,
                             errorMessage.value_or(row.errorMessage)};
}

bool fileExists(const std::string& path) {
    if (path.empty()) return false;
    // The error_code overload does not throw on a failed lookup, so a path that cannot be checked
    // counts as missing.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

struct Restored {
    MediaTaskSnapshot snapshot;
    bool shouldPersist = false;
};

Restored restoring(const DBMediaTask& row) {
    auto state = mediaTaskRuntimeStateFromText(row.state);
    // A stored "paused" becomes failedPermanent with the message "unknownState:paused"; once
    // saved, the state parses, so the next restore leaves it alone.
    if (!state)
        return {snapshotFromRow(row, MediaTaskRuntimeState::failedPermanent, false, "unknownState:" + row.state), true};
    if (*state == MediaTaskRuntimeState::uploading && !fileExists(row.localFilePath))
        return {snapshotFromRow(row, MediaTaskRuntimeState::failedPermanent, false, std::string("localFileMissing")), true};
    return {snapshotFromRow(row, *state), false};
}

} // namespace

std::string_view mediaTaskRuntimeStateText(MediaTaskRuntimeState state) noexcept {
    for (const auto& [s, text] : stateTexts)
        if (s == state) return text;
    return {};
}

std::optional<MediaTaskRuntimeState> mediaTaskRuntimeStateFromText(std::string_view text) noexcept {
    for (const auto& [s, t] : stateTexts)
        if (t == text) return s;
    return std::nullopt;
}

void MediaRuntime::persistSnapshot(const MediaTaskSnapshot& s) {
    database_->upsertMediaTask(DBMediaTask{s.clientRequestID, s.mediaFileID, s.objectID, s.headerVersion, s.envelope,
                                           std::string(mediaTaskRuntimeStateText(s.state)), s.retryable,
                                           s.localFilePath, s.errorMessage});
}

std::vector<MediaTaskSnapshot> MediaRuntime::restorableTasks() {
    auto rows = database_->mediaTasks();
    std::vector<MediaTaskSnapshot> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        auto restored = restoring(row);
        // Saving comes first because the next line moves the snapshot's contents away.
        if (restored.shouldPersist) persistSnapshot(restored.snapshot);
        out.push_back(std::move(restored.snapshot));
    }
    return out;
}

} // namespace zuno

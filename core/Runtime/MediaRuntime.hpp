#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

class LocalDatabase;
class RuntimeClient;

enum class MediaTaskRuntimeState { completed, failedRetryable, failedPermanent, uploading, cancelled };

std::string_view mediaTaskRuntimeStateText(MediaTaskRuntimeState state) noexcept;
// Exact match of a stored text; anything else gives none.
std::optional<MediaTaskRuntimeState> mediaTaskRuntimeStateFromText(std::string_view text) noexcept;

struct MediaTaskSnapshot {
    std::string clientRequestID;
    std::int64_t mediaFileID = 0;
    std::int64_t objectID = 0;
    std::int64_t headerVersion = 0;
    Bytes envelope;
    MediaTaskRuntimeState state = MediaTaskRuntimeState::uploading;
    bool retryable = false;
    std::string localFilePath;
    std::string errorMessage;
    bool operator==(const MediaTaskSnapshot&) const = default;
};

// Snapshots of media upload tasks in media_tasks, so a task survives a restart; restoring
// repairs the ones that cannot go on. Blocking; database errors pass through.
class MediaRuntime {
public:
    MediaRuntime(std::shared_ptr<RuntimeClient> client, std::shared_ptr<LocalDatabase> database)
        : client_(std::move(client)), database_(std::move(database)) {}

    void persistSnapshot(const MediaTaskSnapshot& snapshot);
    // Every stored task in client request id order; an unknown state, or an upload whose local
    // file is gone, becomes failedPermanent (not retryable) and is saved so at once.
    std::vector<MediaTaskSnapshot> restorableTasks();

private:
    std::shared_ptr<RuntimeClient> client_;
    std::shared_ptr<LocalDatabase> database_;
};

} // namespace zuno

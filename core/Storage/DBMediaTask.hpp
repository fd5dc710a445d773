/*
 * A plain value for one upload task as stored; MediaRuntime fills it by position, so reordering
 * its fields breaks that code.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// One persisted media upload task.
struct DBMediaTask {
    static constexpr std::string_view tableName = "media_tasks";

    std::string clientRequestID;
    std::int64_t mediaFileID = 0;
    std::int64_t objectID = 0;
    std::int64_t headerVersion = 0;
    Bytes envelope;
    // May hold text that matches no known state, which restorableTasks() turns into
    // failedPermanent.
    std::string state;
    bool retryable = false;
    std::string localFilePath;
    std::string errorMessage;

    bool operator==(const DBMediaTask&) const = default;
};

} // namespace zuno

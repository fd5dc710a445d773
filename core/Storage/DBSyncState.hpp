#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno {

// Position and status of one object-update stream.
struct DBSyncState {
    static constexpr std::string_view tableName = "sync_states";

    std::int64_t domainID = 0;
    std::int64_t streamID = 0;
    std::int64_t position = 0;
    std::int32_t state = 0;
    std::int32_t errorCode = 0;
    std::string errorMessage;

    bool operator==(const DBSyncState&) const = default;
};

} // namespace zuno

#pragma once
#include <cstdint>
#include <string_view>

namespace zuno {

// One row of "left_groups": a group the user left. Its conversation stays on this device with
// its history after the server drops the user from it.
struct DBLeftGroup {
    static constexpr std::string_view tableName = "left_groups";

    std::int64_t conversationId = 0;
    std::int64_t leftAtMs = 0;
    // The members the group had without the user when they left.
    std::int64_t memberCount = 0;

    bool operator==(const DBLeftGroup&) const = default;
};

} // namespace zuno

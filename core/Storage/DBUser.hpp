/*
 * Carries one user between memory and its table as a plain value that compares field by field.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno {

// One row of "users".
struct DBUser {
    static constexpr std::string_view tableName = "users";

    std::int64_t userId = 0;
    std::string nickname;
    std::string avatarUrl;
    std::int32_t onlineStatus = 0;

    bool operator==(const DBUser&) const = default;
};

} // namespace zuno

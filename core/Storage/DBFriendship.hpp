#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno {

// One row of "friendships"; contact search keeps status 1 only.
struct DBFriendship {
    static constexpr std::string_view tableName = "friendships";

    std::int64_t friendshipId = 0;
    std::int64_t userId = 0;
    std::int64_t friendId = 0;
    std::string remark;
    std::int32_t status = 0;
    std::int64_t acceptedAtMs = 0;

    bool operator==(const DBFriendship&) const = default;
};

} // namespace zuno

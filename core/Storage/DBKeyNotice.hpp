#pragma once
#include <cstdint>
#include <string_view>

namespace zuno {

// One row of "key_notices": a direct chat whose peer's key changed, or could not be had, since
// this device kept it. The chat says so until the person has looked at its safety code.
struct DBKeyNotice {
    static constexpr std::string_view tableName = "key_notices";

    std::int64_t conversationId = 0;
    std::int64_t peerUserId = 0;
    std::int64_t noticedAtMs = 0;
    // The key could not be had, rather than changed.
    bool unconfirmed = false;

    bool operator==(const DBKeyNotice&) const = default;
};

} // namespace zuno

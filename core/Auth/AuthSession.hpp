#pragma once
#include <cstdint>
#include <string>

namespace zuno {

// The older stack's account session: user id and the two tokens, held in memory only.
struct AuthSession {
    std::int64_t userID = 0;
    std::string accessToken;
    std::string refreshToken;

    bool operator==(const AuthSession&) const = default;
};

} // namespace zuno

#pragma once
#include <optional>

#include "core/Auth/AuthSession.hpp"

namespace zuno {

// Holds the older stack's current session; persists and validates nothing.
class AuthManager {
public:
    std::optional<AuthSession> session;

    void restore(AuthSession s) { session = std::move(s); }
    void clear() { session.reset(); }
};

} // namespace zuno

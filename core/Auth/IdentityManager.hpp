#pragma once
#include <optional>

#include "core/Auth/IdentityKeyBundle.hpp"

namespace zuno {

// Holds the older stack's current identity bundle; persists and validates nothing.
class IdentityManager {
public:
    std::optional<IdentityKeyBundle> bundle;

    void install(IdentityKeyBundle b) { bundle = std::move(b); }
};

} // namespace zuno

/*
 * Keeps one process-wide table of focus clearers, keyed by tokens counting up from 1, and runs
 * them in token order.
 */
#include "platform/ui/State.hpp"

#include <map>

namespace zuno::ui {

namespace {
struct FocusRegistry {
    std::map<std::uint64_t, std::function<void()>> clearers;
    std::uint64_t next = 1;
};
FocusRegistry& focusRegistry() {
    static FocusRegistry r;
    return r;
}
} // namespace

std::uint64_t registerFocusClearerImpl(std::function<void()> f) {
    auto& r = focusRegistry();
    auto id = r.next++;
    r.clearers.emplace(id, std::move(f));
    return id;
}

void unregisterFocusClearerImpl(std::uint64_t token) { focusRegistry().clearers.erase(token); }

void resignAllFocus() {
    // Runs over a copy, since a clearer may lead to others being registered or unregistered, which
    // changes the map.
    auto copy = focusRegistry().clearers;
    for (auto& [id, f] : copy) f();
}

} // namespace zuno::ui

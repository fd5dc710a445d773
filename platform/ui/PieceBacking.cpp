/*
 * Keeps one process-wide map from piece name to backing, which setPieceBacking changes and
 * pieceBacking copies from.
 */
#include "platform/ui/PieceBacking.hpp"

#include <map>

namespace zuno::ui {

namespace {
std::map<std::string, PieceBacking, std::less<>>& backings() {
    static std::map<std::string, PieceBacking, std::less<>> all;
    return all;
}
} // namespace

void setPieceBacking(const std::string& name, PieceBacking backing) {
    if (backing) backings()[name] = std::move(backing);
    else backings().erase(name);
}

PieceBacking pieceBacking(const std::string& name) {
    auto it = backings().find(name);
    return it == backings().end() ? PieceBacking{} : it->second;
}

// Scans in order, so the first of duplicate keys wins; an empty value is returned as it is, not
// replaced by the fallback.
std::string pieceOption(const PieceOptions& options, std::string_view key, std::string fallback) {
    for (const auto& [k, v] : options)
        if (k == key) return v;
    return fallback;
}

} // namespace zuno::ui

#include "platform/ui/ModKind.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <unordered_set>

namespace zuno::ui {

namespace {

constexpr std::size_t kKinds = std::size(kModKindNames);

// The names sorted, for a binary search.
struct Sorted {
    std::array<std::pair<std::string_view, ModKind>, kKinds - 1> entries{};
    Sorted() {
        for (std::size_t i = 1; i < kKinds; ++i) entries[i - 1] = {kModKindNames[i], static_cast<ModKind>(i)};
        std::sort(entries.begin(), entries.end());
    }
};

} // namespace

ModKind modKindOf(std::string_view name) noexcept {
    static const Sorted sorted;
    auto& e = sorted.entries;
    auto it = std::lower_bound(e.begin(), e.end(), name, [](const auto& a, std::string_view n) { return a.first < n; });
    return it != e.end() && it->first == name ? it->second : ModKind::other;
}

std::string_view internModName(std::string_view name) {
    static std::mutex lock;
    static std::unordered_set<std::string> names;  // elements never move
    std::lock_guard guard(lock);
    return *names.emplace(name).first;
}

} // namespace zuno::ui

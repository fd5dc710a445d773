#include "platform/ui/ModKind.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <unordered_set>

namespace zuno::ui {

namespace {

constexpr std::string_view kNames[] = {
    "",
#define ZUNO_MOD_KIND_NAME(name) #name,
    ZUNO_MOD_KINDS(ZUNO_MOD_KIND_NAME)
#undef ZUNO_MOD_KIND_NAME
};
constexpr std::size_t kKinds = sizeof kNames / sizeof kNames[0];

// The names sorted, for a binary search.
struct Sorted {
    std::array<std::pair<std::string_view, ModKind>, kKinds - 1> entries{};
    Sorted() {
        for (std::size_t i = 1; i < kKinds; ++i) entries[i - 1] = {kNames[i], static_cast<ModKind>(i)};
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

std::string_view modKindName(ModKind k) noexcept {
    auto i = static_cast<std::size_t>(k);
    return i < kKinds ? kNames[i] : std::string_view();
}

std::string_view internModName(std::string_view name) {
    static std::mutex lock;
    static std::unordered_set<std::string> names;  // elements never move
    std::lock_guard guard(lock);
    return *names.emplace(name).first;
}

} // namespace zuno::ui

/*
 * Turns modifier names into small numbers and back. modKindOf looks a name up in a sorted table
 * built on its first call, and gives `other` for a name outside the list. internModName numbers a
 * name under a mutex and stores its own copy of the text; internedModName reads that copy back
 * through atomic chunk pointers without locking.
 */
#include "platform/ui/ModKind.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace zuno::ui {

namespace {

constexpr std::size_t kKinds = std::size(kModKindNames);

// The names sorted, for a binary search.
struct Sorted {
    std::array<std::pair<std::string_view, ModKind>, kKinds - 1> entries{};
    Sorted() {
        // Number 0, the empty name of `other`, is left out, so kind 1 goes to entry 0.
        for (std::size_t i = 1; i < kKinds; ++i) entries[i - 1] = {kModKindNames[i], static_cast<ModKind>(i)};
        std::sort(entries.begin(), entries.end());
    }
};

} // namespace

ModKind modKindOf(std::string_view name) noexcept {
    static const Sorted sorted;
    auto& e = sorted.entries;
    auto it = std::lower_bound(e.begin(), e.end(), name, [](const auto& a, std::string_view n) { return a.first < n; });
    // lower_bound gives the first name not less than the one sought: "fon" lands on "font", and
    // the equality test turns it into `other`.
    return it != e.end() && it->first == name ? it->second : ModKind::other;
}

namespace {

// Names by number, in chunks that never move, so a reader needs no lock: a number reaches a
// reader only after its name was stored.
constexpr std::size_t kChunk = 256;
constexpr std::size_t kChunks = 256;  // every 16-bit number
struct Names {
    std::mutex lock;
    std::unordered_map<std::string_view, std::uint16_t> numbers;  // views into `chunks`
    std::array<std::atomic<std::string_view*>, kChunks> chunks{};
    std::size_t count = 1;  // 0 is ""

    ~Names() {
        for (auto& c : chunks) {
            std::string_view* names = c.load();
            if (!names) continue;
            // Slots never filled hold a null pointer, which delete[] ignores.
            for (std::size_t i = 0; i < kChunk; ++i) delete[] names[i].data();
            delete[] names;
        }
    }
};
Names& names() {
    static Names n;
    return n;
}

} // namespace

std::uint16_t internModName(std::string_view name) {
    if (name.empty()) return 0;
    Names& n = names();
    std::lock_guard guard(n.lock);
    if (auto it = n.numbers.find(name); it != n.numbers.end()) return it->second;
    // Number 65536 would wrap to 0 in 16 bits and read back as the empty name.
    if (n.count == kChunk * kChunks) throw std::length_error("too many modifier names");
    auto& chunk = n.chunks[n.count / kChunk];
    // Relaxed is enough here, since chunk pointers are stored only under this lock.
    std::string_view* slots = chunk.load(std::memory_order_relaxed);
    if (!slots) {
        slots = new std::string_view[kChunk];
        chunk.store(slots, std::memory_order_release);
    }
    char* text = new char[name.size()];
    std::memcpy(text, name.data(), name.size());
    const auto number = static_cast<std::uint16_t>(n.count++);
    slots[number % kChunk] = std::string_view(text, name.size());
    // The key views the stored copy, because the caller's text may not outlive the call.
    n.numbers.emplace(slots[number % kChunk], number);
    return number;
}

std::string_view internedModName(std::uint16_t index) noexcept {
    // Acquire pairs with the release store, so the slot array is seen fully constructed. Number
    // 300 is chunk 1, slot 44.
    const std::string_view* slots = names().chunks[index / kChunk].load(std::memory_order_acquire);
    return slots ? slots[index % kChunk] : std::string_view();
}

} // namespace zuno::ui

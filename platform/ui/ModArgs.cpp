#include "platform/ui/ModArgs.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace zuno::ui {

namespace {

static_assert(std::size(kModArgKeys) <= 0x7f);

char* putLength(char* p, std::size_t n) {
    while (n >= 0x80) {
        *p++ = static_cast<char>((n & 0x7f) | 0x80);
        n >>= 7;
    }
    *p++ = static_cast<char>(n);
    return p;
}

std::size_t lengthSize(std::size_t n) {
    std::size_t bytes = 1;
    for (; n >= 0x80; n >>= 7) ++bytes;
    return bytes;
}

// The known keys by a hash of their length, first two and last letters that sends each to a
// slot of its own, so a key is known or not after one comparison. (A new key that clashes
// needs other multipliers: any search over them finds some.)
constexpr std::size_t kSlots = 256;
constexpr std::size_t keyHash(std::string_view k) {
    const auto at = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(k[i])); };
    return (k.size() * 248 + at(0) * 131 + at(k.size() > 1 ? 1 : 0) * 251 + at(k.size() - 1) * 54) % kSlots;
}
constexpr bool keysHaveSlotsOfTheirOwn() {
    std::array<bool, kSlots> used{};
    for (auto k : kModArgKeys) {
        if (used[keyHash(k)]) return false;
        used[keyHash(k)] = true;
    }
    return true;
}
static_assert(keysHaveSlotsOfTheirOwn());
constexpr std::array<std::uint8_t, kSlots> kKeySlots = [] {
    std::array<std::uint8_t, kSlots> slots{};  // key number + 1; 0 is empty
    for (std::size_t i = 0; i < std::size(kModArgKeys); ++i) slots[keyHash(kModArgKeys[i])] = static_cast<std::uint8_t>(i + 1);
    return slots;
}();

// A known key's number, or -1.
int keyNumber(std::string_view key) noexcept {
    if (key.empty()) return -1;
    const int n = kKeySlots[keyHash(key)];
    if (n == 0) return -1;
    const std::string_view known = kModArgKeys[n - 1];
    return sameSmall(known, key) ? n - 1 : -1;
}

// A key as a compact list writes it, and its size.
std::size_t compactKeySize(std::string_view key, int number) {
    if (number >= 0) return 1;
    return key.size() < 0x7f ? 1 + key.size() : 1 + lengthSize(key.size()) + key.size();
}
char* putCompactKey(char* p, std::string_view key, int number) {
    if (number >= 0) {
        *p++ = static_cast<char>(0x80 | number);
        return p;
    }
    if (key.size() < 0x7f) {
        *p++ = static_cast<char>(key.size());
    } else {
        *p++ = static_cast<char>(0x7f);
        p = putLength(p, key.size());
    }
    if (!key.empty()) std::memcpy(p, key.data(), key.size());
    return p + key.size();
}

char* allocate(std::size_t bytes) {
    if (bytes > (std::size_t{1} << 30)) throw std::length_error("modifier arguments too long");
    return new char[std::bit_ceil(bytes)];
}

bool within(const char* p, const char* from, std::size_t n) {
    std::less<const char*> less;
    return !less(p, from) && less(p, from + n);
}

} // namespace

const char* ModArgs::readLongLength(const char* p, std::size_t& n) noexcept {
    n = 0;
    for (int shift = 0;; shift += 7) {
        auto b = static_cast<unsigned char>(*p++);
        n |= static_cast<std::size_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) return p;
    }
}

ModKey ModKey::of(std::string_view key) noexcept { return ModKey(key, keyNumber(key)); }

ModArgs::ModArgs(std::initializer_list<Pair> pairs) {
    for (auto& [k, v] : pairs) emplace_back(k, v);
}

// An empty list takes arguments whose plain form does not fit, written compact at once: the
// bytes makeCompact and appendLong would leave, without the plain form written first.
void ModArgs::fillCompact(std::span<const ModArg> args) {
    std::size_t need = 0;
    for (auto& a : args) need += compactKeySize(a.key.name(), a.key.number()) + lengthSize(a.value.size()) + a.value.size();
    char* const base = need <= kInline ? inline_ : allocate(need);
    char* p = base;
    for (auto& a : args) {
        p = putCompactKey(p, a.key.name(), a.key.number());
        p = putLength(p, a.value.size());
        p = copySmall(p, a.value);
    }
    if (base != inline_) setHeap(base);
    size_ = static_cast<std::uint32_t>(need) | kCompact;
}

ModArgs::ModArgs(const ModArgs& o) {
    if (!o.isInline()) {
        char* p = allocate(o.byteCount());
        std::memcpy(p, o.heap(), o.byteCount());
        setHeap(p);
    } else {
        std::memcpy(inline_, o.inline_, o.byteCount());
    }
    size_ = o.size_;
}

ModArgs& ModArgs::operator=(const ModArgs& o) {
    if (this != &o) {
        ModArgs copy(o);
        *this = std::move(copy);
    }
    return *this;
}

ModArgs& ModArgs::operator=(ModArgs&& o) noexcept {
    if (this != &o) {
        if (!isInline()) delete[] heap();
        adopt(o);
    }
    return *this;
}

// A plain list (inline, as its plain form fits, so every length is one byte) rewritten in the
// compact form where it is: no pair grows, so the write never passes the read.
void ModArgs::makeCompact() noexcept {
    char* to = inline_;
    const char* from = inline_;
    const char* const end = inline_ + size_;
    while (from < end) {
        const std::size_t keySize = static_cast<unsigned char>(*from);
        const int number = keyNumber(std::string_view(from + 1, keySize));
        if (number >= 0) {
            *to++ = static_cast<char>(0x80 | number);
        } else {
            std::memmove(to, from, 1 + keySize);
            to += 1 + keySize;
        }
        from += 1 + keySize;
        const std::size_t value = 1 + static_cast<unsigned char>(*from);
        std::memmove(to, from, value);
        to += value;
        from += value;
    }
    size_ = static_cast<std::uint32_t>(to - inline_) | kCompact;
}

void ModArgs::appendLong(std::string_view key, std::string_view value) {
    // A key or value from this very list: the list is about to be rewritten or moved.
    const char* own = data();
    if ((!key.empty() && within(key.data(), own, byteCount())) ||
        (!value.empty() && within(value.data(), own, byteCount()))) {
        const std::string k(key), v(value);
        appendLong(k, v);
        return;
    }
    if (!(size_ & kCompact)) makeCompact();  // its plain form no longer fits
    const int number = keyNumber(key);
    const std::size_t bytes = byteCount();
    const std::size_t need = bytes + compactKeySize(key, number) + lengthSize(value.size()) + value.size();
    const bool inPlace = need <= kInline || (!isInline() && need <= heapCapacity(bytes));
    char* const base = inPlace ? const_cast<char*>(data()) : allocate(need);
    if (!inPlace) std::memcpy(base, data(), bytes);
    char* p = putCompactKey(base + bytes, key, number);
    p = putLength(p, value.size());
    if (!value.empty()) std::memcpy(p, value.data(), value.size());
    if (!inPlace) {
        if (!isInline()) delete[] heap();
        setHeap(base);
    }
    size_ = static_cast<std::uint32_t>(need) | kCompact;
}

std::size_t ModArgs::size() const noexcept {
    std::size_t n = 0;
    for (auto it = begin(); it != end(); ++it) ++n;
    return n;
}

} // namespace zuno::ui

#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "platform/ui/ShortBytes.hpp"

namespace zuno::ui {

// Argument keys the builders use, each written as one byte in a list too long for the plain
// form (padding on four edges spells 29 bytes of keys). At most 127.
inline constexpr std::string_view kModArgKeys[] = {
    "alignment", "bl",       "bottom",  "br",        "columns", "curve",    "dash",      "degrees",  "design",
    "edges",     "enabled",  "end",     "height",    "horizontal", "kind",  "label",     "leading",  "length",
    "lineWidth", "max",      "maxHeight", "maxWidth", "min",    "minHeight", "minWidth", "mode",     "opacity",
    "payload",   "placement", "radius", "ratio",     "scale",   "scheme",   "shape",     "size",     "spacing",
    "start",     "style",    "symbol",  "template",  "title",   "tl",       "top",       "tr",       "trailing",
    "type",      "value",    "vertical", "visible",  "weight",  "width",    "x",         "y",
};

// A key as a builder spells it, with its number among the known keys (-1 for another) worked
// out once: for a literal, when compiled.
class ModKey {
public:
    consteval ModKey(const char* key) : name_(key) {
        for (std::size_t i = 0; i < std::size(kModArgKeys); ++i)
            if (kModArgKeys[i] == name_) number_ = static_cast<int>(i);
    }
    static ModKey of(std::string_view key) noexcept;  // looked up at run time

    std::string_view name() const noexcept { return name_; }
    int number() const noexcept { return number_; }

private:
    constexpr ModKey(std::string_view key, int number) noexcept : name_(key), number_(number) {}
    std::string_view name_;
    int number_ = -1;
};

// One argument as a builder records it.
struct ModArg {
    ModKey key;
    std::string_view value;
};

// A modifier's arguments: key/value pairs in application order, packed into one buffer (each
// key and value after its length). A body records thousands of modifiers per redraw, and
// nearly every list fits the inline part, so recording one allocates nothing.
//
// A list whose plain form is longer than the inline part is kept compact instead: a known key
// becomes one byte. Which form a list has follows from its pairs alone, so equal pairs are
// still equal bytes. A list longer than the inline part even so moves to the heap, and only
// then: the size alone tells where the bytes are and how much room there is.
class ModArgs {
public:
    using Pair = std::pair<std::string_view, std::string_view>;

    // The most a list holds inline: a modifier's arguments share its cache line.
    static constexpr std::uint32_t kInline = 40;

    ModArgs() noexcept = default;
    ModArgs(std::initializer_list<Pair> pairs);
    ModArgs(const ModArgs& o);
    ModArgs(ModArgs&& o) noexcept { adopt(o); }
    ModArgs& operator=(const ModArgs& o);
    ModArgs& operator=(ModArgs&& o) noexcept;
    // Inline: a redraw tears down thousands of lists, nearly all held inline.
    ~ModArgs() {
        if (!isInline()) delete[] heap();
    }

    // Short plain lists take the inline way: most builders' arguments do. (A compact list's
    // flag makes `need` too large for it.)
    void emplace_back(std::string_view key, std::string_view value) {
        const std::size_t need = std::size_t{size_} + 2 + key.size() + value.size();
        if (need <= kInline) {  // so key and value are short, and the list is plain and inline
            putPlain(inline_ + size_, key, value);
            size_ = static_cast<std::uint32_t>(need);
        } else {
            appendLong(key, value);
        }
    }
    // Several pairs in order. Into an empty list in one pass: the sizes alone tell which form
    // the pairs take, so the bytes are those the pairs appended one by one would give.
    void append(std::span<const ModArg> args) {
        if (size_ != 0) {
            for (auto& a : args) emplace_back(a.key.name(), a.value);
            return;
        }
        std::size_t need = 0;
        for (auto& a : args) need += 2 + a.key.name().size() + a.value.size();
        if (need > kInline) {
            fillCompact(args);
            return;
        }
        char* p = inline_;  // plain and inline, so every key and value is short
        for (auto& a : args) p = putPlain(p, a.key.name(), a.value);
        size_ = static_cast<std::uint32_t>(need);
    }
    void append(std::initializer_list<ModArg> args) { append(std::span<const ModArg>(args.begin(), args.size())); }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept;  // pairs

    // The value of the first pair with that key, into `value`; false when there is none.
    bool lookup(std::string_view key, std::string_view& value) const noexcept {
        const char* p = data();
        const char* end = p + byteCount();
        Pair pair;
        while (p < end) {
            p = readPair(p, pair);
            if (pair.first == key) {
                value = pair.second;
                return true;
            }
        }
        return false;
    }

    class iterator {
    public:
        using value_type = Pair;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const char* p, const char* end) : p_(p), end_(end) { load(); }
        const Pair& operator*() const noexcept { return cur_; }
        const Pair* operator->() const noexcept { return &cur_; }
        iterator& operator++() noexcept {
            p_ = next_;
            load();
            return *this;
        }
        bool operator==(const iterator& o) const noexcept { return p_ == o.p_; }

    private:
        void load() noexcept {
            if (p_ < end_) next_ = readPair(p_, cur_);
        }
        const char* p_ = nullptr;
        const char* end_ = nullptr;
        const char* next_ = nullptr;
        Pair cur_;
    };
    iterator begin() const noexcept { return {data(), data() + byteCount()}; }
    iterator end() const noexcept { return {data() + byteCount(), data() + byteCount()}; }

    // The packed pairs as they are stored: equal bytes, equal pairs.
    std::string_view bytes() const noexcept { return {data(), byteCount()}; }
    // Whether the pairs are held in the list itself (as opposed to the heap).
    bool isInline() const noexcept { return byteCount() <= kInline; }

    // Pairs equal one by one, in order.
    friend bool operator==(const ModArgs& a, const ModArgs& b) noexcept { return a.bytes() == b.bytes(); }

private:
    static constexpr std::uint32_t kCompact = std::uint32_t{1} << 31;  // in `size_`
    // A key's first byte: its length below kLongKey, then its length in base 128 after
    // kLongKey, else (from 0x80) a known key's number.
    static constexpr unsigned char kLongKey = 0x7f;

    // One short pair in the plain form (each length in a byte); returns the end.
    static char* putPlain(char* p, std::string_view key, std::string_view value) noexcept {
        *p++ = static_cast<char>(key.size());
        p = copySmall(p, key);
        *p++ = static_cast<char>(value.size());
        return copySmall(p, value);
    }
    void appendLong(std::string_view key, std::string_view value);
    void fillCompact(std::span<const ModArg> args);
    void makeCompact() noexcept;
    // Takes `o`'s pairs, leaving it empty; this one holds nothing on the heap.
    void adopt(ModArgs& o) noexcept {
        std::memcpy(inline_, o.inline_, o.isInline() ? o.byteCount() : sizeof(char*));
        size_ = o.size_;
        o.size_ = 0;
    }
    std::size_t byteCount() const noexcept { return size_ & ~kCompact; }
    // Where a longer list is: its first bytes hold the pointer.
    char* heap() const noexcept {
        char* p;
        std::memcpy(&p, inline_, sizeof p);
        return p;
    }
    void setHeap(char* p) noexcept { std::memcpy(inline_, &p, sizeof p); }
    const char* data() const noexcept { return isInline() ? inline_ : heap(); }
    // A heap list's room, from its size alone: lists only grow, and take powers of two.
    static std::size_t heapCapacity(std::size_t bytes) noexcept { return std::bit_ceil(bytes); }

    // Lengths as little-endian base-128: one byte for anything under 128.
    static const char* readLength(const char* p, std::size_t& n) noexcept {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80) {
            n = b;
            return p + 1;
        }
        return readLongLength(p, n);
    }
    static const char* readLongLength(const char* p, std::size_t& n) noexcept;
    static const char* readPair(const char* p, Pair& pair) noexcept {
        std::size_t n;
        const auto h = static_cast<unsigned char>(*p);
        if (h < kLongKey) {
            pair.first = std::string_view(p + 1, h);
            p += 1 + h;
        } else if (h == kLongKey) {
            p = readLength(p + 1, n);
            pair.first = std::string_view(p, n);
            p += n;
        } else {
            pair.first = kModArgKeys[h & 0x7f];
            ++p;
        }
        p = readLength(p, n);
        pair.second = std::string_view(p, n);
        return p + n;
    }

    std::uint32_t size_ = 0;  // bytes, and whether the list is compact
    char inline_[kInline];    // the pairs, or (when longer) where they are
};

} // namespace zuno::ui

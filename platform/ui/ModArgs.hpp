#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace zuno::ui {

// A modifier's arguments: key/value pairs in application order, packed into one buffer
// (each key and value after its length). A body records thousands of modifiers per redraw,
// and nearly every list fits the inline part, so recording one allocates nothing.
class ModArgs {
public:
    using Pair = std::pair<std::string_view, std::string_view>;

    ModArgs() noexcept = default;
    ModArgs(std::initializer_list<Pair> pairs);
    ModArgs(const ModArgs& o);
    ModArgs(ModArgs&& o) noexcept { adopt(o); }
    ModArgs& operator=(const ModArgs& o);
    ModArgs& operator=(ModArgs&& o) noexcept;
    // Inline: a redraw tears down thousands of lists, nearly all held inline.
    ~ModArgs() {
        if (!isInline()) delete[] data_;
    }

    // Short keys and values that fit take the inline way: every builder's arguments do.
    void emplace_back(std::string_view key, std::string_view value) {
        const std::size_t need = size_ + 2 + key.size() + value.size();
        if (key.size() < 0x80 && value.size() < 0x80 && need <= capacity_) {
            char* p = data_ + size_;
            *p++ = static_cast<char>(key.size());
            copyShort(p, key.data(), key.size());
            p += key.size();
            *p++ = static_cast<char>(value.size());
            copyShort(p, value.data(), value.size());
            size_ = static_cast<std::uint32_t>(need);
        } else {
            appendLong(key, value);
        }
    }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept;  // pairs

    // The value of the first pair with that key, into `value`; false when there is none.
    bool lookup(std::string_view key, std::string_view& value) const noexcept {
        const char* p = data_;
        const char* end = data_ + size_;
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
    iterator begin() const noexcept { return {data_, data_ + size_}; }
    iterator end() const noexcept { return {data_ + size_, data_ + size_}; }

    // The packed pairs as they are stored: equal bytes, equal pairs.
    std::string_view bytes() const noexcept { return {data_, size_}; }

    // Pairs equal one by one, in order.
    friend bool operator==(const ModArgs& a, const ModArgs& b) noexcept {
        return std::string_view(a.data_, a.size_) == std::string_view(b.data_, b.size_);
    }

private:
    static constexpr std::uint32_t kInline = 56;
    void grow(std::size_t need);
    void appendLong(std::string_view key, std::string_view value);
    // Takes `o`'s pairs, leaving it empty; this one holds nothing on the heap.
    void adopt(ModArgs& o) noexcept {
        if (o.isInline()) {
            std::memcpy(inline_, o.inline_, o.size_);
        } else {
            data_ = o.data_;
            capacity_ = o.capacity_;
            o.data_ = o.inline_;
            o.capacity_ = kInline;
        }
        size_ = o.size_;
        o.size_ = 0;
    }
    bool isInline() const noexcept { return data_ == inline_; }

    // Keys and values are a few bytes: two overlapping fixed-size copies beat a call.
    static void copyShort(char* to, const char* from, std::size_t n) noexcept {
        if (n >= 8) {
            if (n > 16) {
                std::memcpy(to, from, n);
                return;
            }
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n > 0) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    }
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
        p = readLength(p, n);
        pair.first = std::string_view(p, n);
        p = readLength(p + n, n);
        pair.second = std::string_view(p, n);
        return p + n;
    }

    char* data_ = inline_;
    std::uint32_t size_ = 0, capacity_ = kInline;
    char inline_[kInline];
};

} // namespace zuno::ui

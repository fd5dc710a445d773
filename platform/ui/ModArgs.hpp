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

    void emplace_back(std::string_view key, std::string_view value);
    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept;  // pairs

    // The value of the first pair with that key, into `value`; false when there is none.
    bool lookup(std::string_view key, std::string_view& value) const noexcept;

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
        void load() noexcept;
        const char* p_ = nullptr;
        const char* end_ = nullptr;
        const char* next_ = nullptr;
        Pair cur_;
    };
    iterator begin() const noexcept { return {data_, data_ + size_}; }
    iterator end() const noexcept { return {data_ + size_, data_ + size_}; }

    // Pairs equal one by one, in order.
    friend bool operator==(const ModArgs& a, const ModArgs& b) noexcept {
        return std::string_view(a.data_, a.size_) == std::string_view(b.data_, b.size_);
    }

private:
    static constexpr std::uint32_t kInline = 56;
    void grow(std::size_t need);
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

    char* data_ = inline_;
    std::uint32_t size_ = 0, capacity_ = kInline;
    char inline_[kInline];
};

} // namespace zuno::ui

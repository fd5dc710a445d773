#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/ui/HtmlEscape.hpp"
#include "platform/ui/ShortBytes.hpp"

namespace zuno::ui {

// The parts of one element's opening tag (style values, classes, attributes) while they are
// put together: an append is one room check and a copy, inline, where a string's is a call.
class TagBuffer {
public:
    void clear() noexcept { size_ = 0; }
    std::size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept { return {data_.get(), size_}; }
    std::string_view view(std::size_t at, std::size_t n) const noexcept { return {data_.get() + at, n}; }

    // `s` may be a view of this buffer (a value put earlier).
    TagBuffer& operator+=(std::string_view s) {
        if (capacity_ - size_ < s.size()) s = grow(s.size(), s);
        size_ = static_cast<std::size_t>(copySmall(data_.get() + size_, s) - data_.get());
        return *this;
    }
    TagBuffer& operator+=(char c) {
        *room(1) = c;
        ++size_;
        return *this;
    }
    // Room for `n` bytes written through the pointer, then `commit` where they end.
    char* reserve(std::size_t n) { return room(n); }
    void commit(const char* end) noexcept { size_ = static_cast<std::size_t>(end - data_.get()); }

    template <std::size_t N>
    void lit(const char (&s)[N]) {
        std::memcpy(room(N - 1), s, N - 1);
        size_ += N - 1;
    }
    // Text from data, escaped; short plain values (numbers, names) are checked byte by byte
    // and copied.
    void escaped(std::string_view s) {
        if (capacity_ - size_ < s.size() * kEscapedGrowth) s = grow(s.size() * kEscapedGrowth, s);
        char* p = data_.get() + size_;
        if (s.size() <= 8) {
            bool plain = true;
            for (char c : s) plain &= c > '\'' && c != '<' && c != '>' && c != '\x7f';
            if (plain) {
                size_ = static_cast<std::size_t>(copySmall(p, s) - data_.get());
                return;
            }
        }
        size_ = static_cast<std::size_t>(escapeHtmlInto(p, s) - data_.get());
    }

private:
    char* room(std::size_t n) {
        if (capacity_ - size_ < n) grow(n, {});
        return data_.get() + size_;
    }
    // Room for `n` more bytes; `piece`, moved along when it lies in this buffer.
    std::string_view grow(std::size_t n, std::string_view piece) {
        std::size_t capacity = capacity_ ? capacity_ * 2 : 256;
        while (capacity - size_ < n) capacity *= 2;
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        const char* old = data_.get();
        if (!piece.empty() && piece.data() >= old && piece.data() < old + size_)
            piece = std::string_view(bigger.get() + (piece.data() - old), piece.size());
        data_ = std::move(bigger);
        capacity_ = capacity;
        return piece;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

} // namespace zuno::ui

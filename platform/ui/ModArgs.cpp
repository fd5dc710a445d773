#include "platform/ui/ModArgs.hpp"

#include <cstring>
#include <stdexcept>

namespace zuno::ui {

namespace {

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

} // namespace

const char* ModArgs::readLongLength(const char* p, std::size_t& n) noexcept {
    n = 0;
    for (int shift = 0;; shift += 7) {
        auto b = static_cast<unsigned char>(*p++);
        n |= static_cast<std::size_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) return p;
    }
}

ModArgs::ModArgs(std::initializer_list<Pair> pairs) {
    for (auto& [k, v] : pairs) emplace_back(k, v);
}

ModArgs::ModArgs(const ModArgs& o) {
    if (o.size_ > kInline) grow(o.size_);
    std::memcpy(data_, o.data_, o.size_);
    size_ = o.size_;
}

ModArgs& ModArgs::operator=(const ModArgs& o) {
    if (this != &o) {
        if (o.size_ > capacity_) grow(o.size_);
        std::memcpy(data_, o.data_, o.size_);
        size_ = o.size_;
    }
    return *this;
}

ModArgs& ModArgs::operator=(ModArgs&& o) noexcept {
    if (this != &o) {
        if (!isInline()) delete[] data_;
        data_ = inline_;
        capacity_ = kInline;
        adopt(o);
    }
    return *this;
}

void ModArgs::grow(std::size_t need) {
    std::size_t cap = capacity_;
    while (cap < need) cap *= 2;
    if (cap > UINT32_MAX) throw std::length_error("modifier arguments too long");
    char* p = new char[cap];
    std::memcpy(p, data_, size_);
    if (!isInline()) delete[] data_;
    data_ = p;
    capacity_ = static_cast<std::uint32_t>(cap);
}

void ModArgs::appendLong(std::string_view key, std::string_view value) {
    const std::size_t need = size_ + lengthSize(key.size()) + key.size() + lengthSize(value.size()) + value.size();
    if (need > capacity_) grow(need);
    char* p = data_ + size_;
    p = putLength(p, key.size());
    if (!key.empty()) std::memcpy(p, key.data(), key.size());
    p = putLength(p + key.size(), value.size());
    if (!value.empty()) std::memcpy(p, value.data(), value.size());
    size_ = static_cast<std::uint32_t>(p + value.size() - data_);
}

std::size_t ModArgs::size() const noexcept {
    std::size_t n = 0;
    for (auto it = begin(); it != end(); ++it) ++n;
    return n;
}

} // namespace zuno::ui

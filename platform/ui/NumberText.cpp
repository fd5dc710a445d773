#include "platform/ui/NumberText.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/ui/View.hpp"

namespace zuno::ui {

void NumberText::format(double v) noexcept {
    if (v >= infinity) {
        std::memcpy(buf_, "inf", 3);
        len_ = 3;
        return;
    }
    // Whole numbers (lengths, counts) are nearly all there is: "%g" writes them as integers.
    if (v > -1e6 && v < 1e6 && v == static_cast<double>(static_cast<int>(v)) && !(v == 0 && std::signbit(v))) {
        auto r = std::to_chars(buf_, buf_ + sizeof buf_, static_cast<int>(v));
        len_ = static_cast<std::uint8_t>(r.ptr - buf_);
        return;
    }
    // The general format at precision 6 is printf's "%g", without its locale and parsing cost
    // (at most "-1.23457e-308" and the like: well within the buffer).
    auto r = std::to_chars(buf_, buf_ + sizeof buf_, v, std::chars_format::general, 6);
    len_ = static_cast<std::uint8_t>(r.ptr - buf_);
}

NumberText NumberText::integer(long long v) noexcept {
    NumberText t;
    auto r = std::to_chars(t.buf_, t.buf_ + sizeof t.buf_, v);
    t.len_ = static_cast<std::uint8_t>(r.ptr - t.buf_);
    return t;
}

std::string numberText(double v) { return std::string(NumberText(v).view()); }

} // namespace zuno::ui

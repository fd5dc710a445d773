#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno::ui {

// A number as modifiers record it: six significant digits, as "%g" writes it ("16", "0.5",
// "1e+06"); "inf" for the layout's infinity. Held in place, so a modifier's arguments take
// it without a string made for each.
class NumberText {
public:
    explicit NumberText(double v) noexcept;
    // A count, written in full ("1000000", never "1e+06").
    static NumberText integer(long long v) noexcept;

    std::string_view view() const noexcept { return {buf_, len_}; }
    operator std::string_view() const noexcept { return view(); }

private:
    NumberText() noexcept = default;
    char buf_[31];
    std::uint8_t len_ = 0;
};

std::string numberText(double v);

} // namespace zuno::ui

#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno::ui {

// A number as modifiers record it: six significant digits, as "%g" writes it ("16", "0.5",
// "1e+06"); "inf" for the layout's infinity. Held in place, so a modifier's arguments take
// it without a string made for each.
class NumberText {
public:
    explicit NumberText(double v) noexcept {
        // Small whole lengths (paddings, spacings, sizes) are nearly all a body records.
        if (v >= 0 && v < 100 && !std::signbit(v)) {
            const int i = static_cast<int>(v);
            if (static_cast<double>(i) == v) {
                if (i < 10) {
                    buf_[0] = static_cast<char>('0' + i);
                    len_ = 1;
                } else {
                    buf_[0] = static_cast<char>('0' + i / 10);
                    buf_[1] = static_cast<char>('0' + i % 10);
                    len_ = 2;
                }
                return;
            }
        }
        format(v);
    }
    // A count, written in full ("1000000", never "1e+06").
    static NumberText integer(long long v) noexcept;

    std::string_view view() const noexcept { return {buf_, len_}; }
    operator std::string_view() const noexcept { return view(); }

private:
    NumberText() noexcept = default;
    void format(double v) noexcept;
    char buf_[31];
    std::uint8_t len_ = 0;
};

std::string numberText(double v);

} // namespace zuno::ui

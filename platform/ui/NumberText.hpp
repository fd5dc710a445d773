#pragma once
#include <string>

namespace zuno::ui {

// A number as modifiers record it: six significant digits, as "%g" writes it ("16", "0.5",
// "1e+06"); "inf" for the layout's infinity.
std::string numberText(double v);

} // namespace zuno::ui

#pragma once
#include <string_view>

namespace zuno::ui {

// A full-screen cover whose content carries a modifier of this name covers the whole window the
// app is shown in, not only the app's column (a picture shown full screen on a wide screen).
inline constexpr std::string_view kCoversWindowMarker = "coversWindow";

} // namespace zuno::ui

#pragma once
#include "platform/ui/Component.hpp"

namespace zuno::ui {

// The room a sheet's content has below its navigation bar once it fills the sheet, in a window
// (the app's column) of that size. The page raises a sheet to 92% of the column, with a grabber
// (17 points with its margins) above a navigation bar of 45.
inline WindowSize sheetContentRoom(WindowSize window) {
    constexpr double kRaised = 0.92, kGrabber = 17, kBar = 45;
    return {window.width, window.height * kRaised - kGrabber - kBar};
}

} // namespace zuno::ui

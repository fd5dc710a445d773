#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zuno::ui {

// One user event the page reports: what was done and to which element (by its key).
struct PageEvent {
    enum class Type {
        tap, input, submit, toggle, choose, back, dismiss, alert, tab, longPress, longPressEnd, drag, refresh, scroll, signInClosed,
        swipeBack,                  // a drag from the leading edge of the window
        dragChange, dragEnd,        // a drag reported while it moves
        dragStart, dropEnter, drop,  // drag and drop of a payload
        magnify, magnifyEnd,         // a pinch (wheel or two fingers) reported while it moves
        viewport                     // the size of the window the app is drawn in
    };
    Type type = Type::tap;
    std::string key;        // empty only for back, swipeBack, dismiss and signInClosed
    std::string value;      // input, choose
    bool on = false;        // toggle
    int count = 1;          // tap: 1 or 2
    bool located = false;   // tap: where in the element it landed, in x and y
    double atX = 0, atY = 0;        // tap, when located
    double width = 0, height = 0;   // viewport
    std::size_t index = 0;  // tab
    double seconds = 0;     // long press
    double startX = 0, startY = 0, dx = 0, dy = 0;  // drag, dragChange, dragEnd
    double y = 0;           // scroll
    std::string row;        // scroll: the row at the top edge, when the page names it
    double intoRow = 0;     // scroll: how far into that row the edge lies, 0 to 1
    double scale = 1;       // magnify, magnifyEnd: the magnification since the pinch began
};

struct PageMessageLimits {
    std::size_t maxBytes = 64 * 1024;
    std::size_t maxKeyBytes = 64;
    double maxCoordinate = 1e6;  // pixels and seconds
};

// Decodes one event message from the page. Anything that is not exactly what the page script
// sends (unknown type or field, wrong type, key outside [A-Za-z0-9-], a number that is not
// finite or out of range, too deep or too big) gives no value.
std::optional<PageEvent> decodePageEvent(std::string_view text, const PageMessageLimits& limits = {});

// Element keys the renderer hands out: 1 to maxBytes of letters, digits and '-'.
bool isValidElementKey(std::string_view key, std::size_t maxBytes = 64);

} // namespace zuno::ui

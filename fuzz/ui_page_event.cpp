#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/wire/PageMessage.hpp"

// Event messages arrive from the browser page over the web host's WebSocket.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    zuno::ui::PageMessageLimits limits;
    auto e = zuno::ui::decodePageEvent(text, limits);
    if (!e) return 0;
    // What is accepted is within what the host may act on.
    if (size > limits.maxBytes) __builtin_trap();
    using Type = zuno::ui::PageEvent::Type;
    // Going back (by the control or an edge swipe), dismissing, a closed sign-in window and the
    // window's size name no element.
    bool keyless = e->type == Type::back || e->type == Type::swipeBack || e->type == Type::dismiss ||
                   e->type == Type::signInClosed || e->type == Type::viewport;
    if (keyless ? !e->key.empty() : !zuno::ui::isValidElementKey(e->key, limits.maxKeyBytes)) __builtin_trap();
    if (e->count != 1 && e->count != 2) __builtin_trap();
    for (double v : {e->seconds, e->startX, e->startY, e->dx, e->dy, e->y, e->atX, e->atY, e->width, e->height})
        if (!std::isfinite(v) || std::fabs(v) > limits.maxCoordinate) __builtin_trap();
    if (e->type == Type::viewport && !(e->width > 0 && e->height > 0)) __builtin_trap();
    return 0;
}

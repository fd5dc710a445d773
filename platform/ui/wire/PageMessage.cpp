/*
 * Decodes one page event from JSON text, refusing whatever does not match exactly. decode parses a
 * flat object, looks up "t" in kTypes, reads the key if that type has one, and then a switch
 * checks the allowed fields and fills the members belonging to the type. A refusal on the way is a
 * thrown Refused, which decodePageEvent turns into an empty optional, so a half-filled event never
 * reaches the caller.
 */
#include "platform/ui/wire/PageMessage.hpp"

#include <cmath>
#include <initializer_list>

#include <nlohmann/json.hpp>

namespace zuno::ui {

namespace {

using json = nlohmann::json;

// Thrown by decode and its helpers and caught in decodePageEvent; it must not leave that function.
struct Refused {};

// Parses a JSON object no deeper than `maxDepth` levels; anything else throws.
json parseObject(std::string_view text, std::size_t maxBytes, int maxDepth) {
    if (text.empty() || text.size() > maxBytes) throw Refused{};
    // The outer object starts at depth 0 and its fields sit at depth 1. With maxDepth 1,
    // {"t":{"a":1}} reaches 2 at the inner key and is refused; an empty inner object gets through
    // here and fails the later field checks.
    json::parser_callback_t depthGuard = [maxDepth](int depth, json::parse_event_t, json&) {
        if (depth > maxDepth) throw Refused{};
        return true;
    };
    json m;
    try {
        m = json::parse(text.begin(), text.end(), depthGuard);
    } catch (const json::exception&) {
        throw Refused{};
    }
    if (!m.is_object()) throw Refused{};
    return m;
}

// Typed reads from one parsed object. It holds a reference, and find returns pointers into the
// object, so the json must outlive both.
struct Fields {
    const json& m;

    // Refuses fields other than these.
    void only(std::initializer_list<const char*> allowed) const {
        // Only unexpected names are refused here; a missing one is noticed by the reader that
        // requires it.
        for (auto it = m.begin(); it != m.end(); ++it) {
            bool known = false;
            for (auto* a : allowed)
                if (it.key() == a) known = true;
            if (!known) throw Refused{};
        }
    }
    const json* find(const char* name) const {
        auto it = m.find(name);
        return it == m.end() ? nullptr : &*it;
    }
    std::string string(const char* name, bool required = true) const {
        auto* v = find(name);
        if (!v) {
            if (required) throw Refused{};
            return {};
        }
        // Optional means the field may be absent: a present one of the wrong type is refused even
        // when required is false.
        if (!v->is_string()) throw Refused{};
        return v->get<std::string>();
    }
    double number(const char* name, double limit, std::optional<double> fallback = std::nullopt) const {
        auto* v = find(name);
        if (!v) {
            if (!fallback) throw Refused{};
            return *fallback;
        }
        if (!v->is_number()) throw Refused{};
        double d = v->get<double>();
        // The limit applies to the magnitude and is inclusive: with 1e6, -1000000 passes and
        // 1000001 does not. Callers that need a certain sign check it themselves.
        if (!std::isfinite(d) || std::fabs(d) > limit) throw Refused{};
        return d;
    }
    std::uint64_t unsignedInt(const char* name, std::uint64_t max, std::optional<std::uint64_t> fallback = std::nullopt) const {
        auto* v = find(name);
        if (!v) {
            if (!fallback) throw Refused{};
            return *fallback;
        }
        if (!v->is_number_unsigned()) throw Refused{};
        auto n = v->get<std::uint64_t>();
        if (n > max) throw Refused{};
        return n;
    }
};

struct TypeName {
    const char* name;
    PageEvent::Type type;
    // Whether "k" is required. The types with false leave "k" out of their allowed list, so a key
    // sent with them is refused. A new type needs a row here and a case in decode.
    bool keyed;
};
constexpr TypeName kTypes[] = {
    {"tap", PageEvent::Type::tap, true},         {"input", PageEvent::Type::input, true},
    {"submit", PageEvent::Type::submit, true},   {"toggle", PageEvent::Type::toggle, true},
    {"choose", PageEvent::Type::choose, true},   {"back", PageEvent::Type::back, false},
    {"dismiss", PageEvent::Type::dismiss, false}, {"alert", PageEvent::Type::alert, true},
    {"tab", PageEvent::Type::tab, true},         {"longpress", PageEvent::Type::longPress, true},
    {"longpressend", PageEvent::Type::longPressEnd, true},
    {"drag", PageEvent::Type::drag, true},       {"refresh", PageEvent::Type::refresh, true},
    {"scroll", PageEvent::Type::scroll, true},   {"signinclosed", PageEvent::Type::signInClosed, false},
    {"dragchange", PageEvent::Type::dragChange, true}, {"dragend", PageEvent::Type::dragEnd, true},
    {"dragstart", PageEvent::Type::dragStart, true}, {"dropenter", PageEvent::Type::dropEnter, true},
    {"drop", PageEvent::Type::drop, true},
    {"magnify", PageEvent::Type::magnify, true}, {"magnifyend", PageEvent::Type::magnifyEnd, true},
    {"swipeback", PageEvent::Type::swipeBack, false},
    {"viewport", PageEvent::Type::viewport, false},
};

PageEvent decode(std::string_view text, const PageMessageLimits& limits) {
    json m = parseObject(text, limits.maxBytes, 1);
    Fields f{m};
    auto t = f.string("t");
    const TypeName* type = nullptr;
    for (auto& candidate : kTypes)
        if (t == candidate.name) type = &candidate;
    if (!type) throw Refused{};

    PageEvent e;
    e.type = type->type;
    if (type->keyed) {
        e.key = f.string("k");
        if (!isValidElementKey(e.key, limits.maxKeyBytes)) throw Refused{};
    }
    const double lim = limits.maxCoordinate;
    switch (e.type) {
    case PageEvent::Type::tap:
        f.only({"t", "k", "n", "x", "y"});
        e.count = static_cast<int>(f.unsignedInt("n", 2, 1));
        // unsignedInt has no lower limit, so n = 0 is caught here; without "n" the count is 1.
        if (e.count < 1) throw Refused{};
        // A location names both coordinates or neither.
        if (f.find("x") || f.find("y")) {
            e.located = true;
            // No fallback is given, so {"x":5} without "y" throws. Presence decides, so a
            // coordinate of 0 still counts as a location.
            e.atX = f.number("x", lim);
            e.atY = f.number("y", lim);
        }
        break;
    case PageEvent::Type::input:
    case PageEvent::Type::choose:
        f.only({"t", "k", "v"});
        e.value = f.string("v");
        break;
    case PageEvent::Type::toggle: {
        f.only({"t", "k", "v"});
        auto* v = f.find("v");
        if (!v || !v->is_boolean()) throw Refused{};
        e.on = v->get<bool>();
        break;
    }
    case PageEvent::Type::back:
    case PageEvent::Type::swipeBack:
    case PageEvent::Type::dismiss:
    case PageEvent::Type::signInClosed:
        f.only({"t"});
        break;
    case PageEvent::Type::submit:
    case PageEvent::Type::alert:
    case PageEvent::Type::refresh:
    case PageEvent::Type::longPressEnd:
        f.only({"t", "k"});
        break;
    case PageEvent::Type::tab:
        f.only({"t", "k", "i"});
        e.index = static_cast<std::size_t>(f.unsignedInt("i", 1000));
        break;
    case PageEvent::Type::longPress:
        f.only({"t", "k", "s"});
        e.seconds = f.number("s", lim);
        if (e.seconds < 0) throw Refused{};
        break;
    case PageEvent::Type::drag:
    case PageEvent::Type::dragChange:
    case PageEvent::Type::dragEnd:
        f.only({"t", "k", "sx", "sy", "dx", "dy"});
        // The start point falls back to 0,0 when absent, while the offsets are required and may be
        // negative.
        e.startX = f.number("sx", lim, 0.0);
        e.startY = f.number("sy", lim, 0.0);
        e.dx = f.number("dx", lim);
        e.dy = f.number("dy", lim);
        break;
    case PageEvent::Type::dragStart:
    case PageEvent::Type::dropEnter:
    case PageEvent::Type::drop:
        f.only({"t", "k"});
        break;
    case PageEvent::Type::magnify:
    case PageEvent::Type::magnifyEnd:
        f.only({"t", "k", "s"});
        e.scale = f.number("s", lim);
        if (!(e.scale > 0)) throw Refused{};
        break;
    case PageEvent::Type::viewport:
        f.only({"t", "w", "h"});
        e.width = f.number("w", lim);
        e.height = f.number("h", lim);
        if (!(e.width > 0 && e.height > 0)) throw Refused{};
        break;
    case PageEvent::Type::scroll:
        f.only({"t", "k", "y", "r", "f"});
        e.y = f.number("y", lim);
        if (e.y < 0) throw Refused{};
        e.row = f.string("r", false);
        if (!e.row.empty() && !isValidElementKey(e.row, limits.maxKeyBytes)) throw Refused{};
        // The limit of 1 lets -1 to 1 through and the next check cuts off the negative half: 0.25
        // is kept, -0.25 refused. It is read whether or not "r" names a row.
        e.intoRow = f.number("f", 1.0, 0.0);
        if (e.intoRow < 0) throw Refused{};
        break;
    }
    return e;
}

} // namespace

bool isValidElementKey(std::string_view key, std::size_t maxBytes) {
    if (key.empty() || key.size() > maxBytes) return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<PageEvent> decodePageEvent(std::string_view text, const PageMessageLimits& limits) {
    try {
        return decode(text, limits);
    } catch (const Refused&) {
        return std::nullopt;
    }
}

} // namespace zuno::ui

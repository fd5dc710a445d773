#pragma once
#include <functional>
#include <optional>
#include <string>

namespace zuno::ui {

// Recorded animation intent. The headless host applies end states at once; the HTML
// renderer maps it to a CSS transition.
struct Animation {
    enum class Curve { linear, easeIn, easeOut, easeInOut, spring, platformDefault, timingCurve };
    Curve curve = Curve::platformDefault;
    double duration = 0.35;
    double response = 0;
    double dampingFraction = 0;
    double blendDuration = 0;
    double c0x = 0, c0y = 0, c1x = 0, c1y = 0;  // timingCurve: the cubic Bézier's control points

    bool operator==(const Animation&) const = default;

    static Animation linear(double d) { return {Curve::linear, d}; }
    static Animation easeIn(double d) { return {Curve::easeIn, d}; }
    static Animation easeOut(double d) { return {Curve::easeOut, d}; }
    static Animation easeInOut(double d) { return {Curve::easeInOut, d}; }
    static Animation spring(double response = 0.55, double damping = 0.825, double blend = 0) {
        return {Curve::spring, response, response, damping, blend};
    }
    static Animation standard() { return {}; }
    static Animation timing(double c0x, double c0y, double c1x, double c1y, double d) {
        Animation a{Curve::timingCurve, d};
        a.c0x = c0x;
        a.c0y = c0y;
        a.c1x = c1x;
        a.c1y = c1y;
        return a;
    }

    std::string describe() const;
    std::string cssTiming() const;
};

// How a view enters and leaves; combined transitions list every part.
struct Transition {
    enum class Edge { top, bottom, leading, trailing };
    bool opacity = false;
    std::optional<Edge> moveFrom;
    bool scale = false;

    bool operator==(const Transition&) const = default;

    static Transition fade() { return {true, std::nullopt, false}; }
    static Transition move(Edge e) { return {false, e, false}; }
    static Transition scaled() { return {false, std::nullopt, true}; }
    Transition combined(const Transition& o) const {
        Transition t = *this;
        t.opacity = t.opacity || o.opacity;
        if (o.moveFrom) t.moveFrom = o.moveFrom;
        t.scale = t.scale || o.scale;
        return t;
    }
    std::string describe() const;
};

// Runs `body` and records `animation` as the intent of the state changes it makes.
void withAnimation(const Animation& animation, const std::function<void()>& body);
// The animation of the last withAnimation, for tests and the renderer.
std::optional<Animation> lastTransactionAnimation();
void clearTransactionAnimation();

} // namespace zuno::ui

#include "platform/ui/Animation.hpp"

#include <cstdio>

#include "platform/ui/NumberText.hpp"

#include "platform/ui/State.hpp"

namespace zuno::ui {

namespace {
std::optional<Animation>& transaction() {
    static std::optional<Animation> a;
    return a;
}
std::string num(double v) { return numberText(v); }
} // namespace

std::string Animation::describe() const {
    switch (curve) {
    case Curve::linear: return "linear(" + num(duration) + ")";
    case Curve::easeIn: return "easeIn(" + num(duration) + ")";
    case Curve::easeOut: return "easeOut(" + num(duration) + ")";
    case Curve::easeInOut: return "easeInOut(" + num(duration) + ")";
    case Curve::spring:
        return "spring(response: " + num(response) + ", dampingFraction: " + num(dampingFraction) +
               (blendDuration > 0 ? ", blendDuration: " + num(blendDuration) : std::string()) + ")";
    case Curve::platformDefault: return "default";
    case Curve::timingCurve:
        return "timingCurve(" + num(c0x) + ", " + num(c0y) + ", " + num(c1x) + ", " + num(c1y) + ", " + num(duration) + ")";
    }
    return "default";
}

std::string Animation::cssTiming() const {
    std::string fn;
    double d = duration;
    switch (curve) {
    case Curve::linear: fn = "linear"; break;
    case Curve::easeIn: fn = "ease-in"; break;
    case Curve::easeOut: fn = "ease-out"; break;
    case Curve::easeInOut: fn = "ease-in-out"; break;
    case Curve::spring:
        // A damped spring settles in about its response; an overshooting curve when underdamped.
        fn = dampingFraction < 0.8 ? "cubic-bezier(0.34,1.4,0.64,1)" : "cubic-bezier(0.2,0.9,0.3,1)";
        d = response;
        break;
    case Curve::platformDefault: fn = "ease-in-out"; break;
    case Curve::timingCurve:
        fn = "cubic-bezier(" + num(c0x) + "," + num(c0y) + "," + num(c1x) + "," + num(c1y) + ")";
        break;
    }
    return num(d) + "s " + fn;
}

std::string Transition::describe() const {
    std::string s;
    if (opacity) s += "opacity";
    if (moveFrom) {
        if (!s.empty()) s += "+";
        const char* e = *moveFrom == Edge::top ? "top" : *moveFrom == Edge::bottom ? "bottom" : *moveFrom == Edge::leading ? "leading" : "trailing";
        s += std::string("move(") + e + ")";
    }
    if (scale) {
        if (!s.empty()) s += "+";
        s += "scale";
    }
    return s.empty() ? "identity" : s;
}

void withAnimation(const Animation& animation, const std::function<void()>& body) {
    transaction() = animation;
    body();
}

std::optional<Animation> lastTransactionAnimation() { return transaction(); }
void clearTransactionAnimation() { transaction().reset(); }

} // namespace zuno::ui

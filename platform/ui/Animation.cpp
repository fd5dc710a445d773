/*
 * Turns recorded animations and transitions into text: describe() gives a readable form,
 * cssTiming() a duration and timing function for a CSS transition. It also holds one process-wide
 * slot, which withAnimation fills before it runs the body and which the two functions at the end
 * read and empty. Nothing here plays an animation.
 */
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
} // namespace

std::string Animation::describe() const {
    switch (curve) {
    case Curve::linear: return "linear(" + numberText(duration) + ")";
    case Curve::easeIn: return "easeIn(" + numberText(duration) + ")";
    case Curve::easeOut: return "easeOut(" + numberText(duration) + ")";
    case Curve::easeInOut: return "easeInOut(" + numberText(duration) + ")";
    case Curve::spring:
        // The blend is listed only when positive, so the default of 0 leaves two values.
        return "spring(response: " + numberText(response) + ", dampingFraction: " + numberText(dampingFraction) +
               (blendDuration > 0 ? ", blendDuration: " + numberText(blendDuration) : std::string()) + ")";
    case Curve::platformDefault: return "default";
    case Curve::timingCurve:
        return "timingCurve(" + numberText(c0x) + ", " + numberText(c0y) + ", " + numberText(c1x) + ", " + numberText(c1y) + ", " + numberText(duration) + ")";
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
        // Springs are timed by response, not duration. With the defaults of spring(), damping
        // 0.825 is not below 0.8, so the curve without overshoot runs for 0.55 seconds.
        d = response;
        break;
    case Curve::platformDefault: fn = "ease-in-out"; break;
    case Curve::timingCurve:
        fn = "cubic-bezier(" + numberText(c0x) + "," + numberText(c0y) + "," + numberText(c1x) + "," + numberText(c1y) + ")";
        break;
    }
    return numberText(d) + "s " + fn;
}

std::string Transition::describe() const {
    std::string s;
    if (opacity) s += "opacity";
    // Parts join in a fixed order, whatever order they were combined in: a fade with a top move
    // gives "opacity+move(top)".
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
    // Set before the call so the body can already read it; it stays after the body returns, until
    // the next withAnimation or a clear.
    transaction() = animation;
    body();
}

std::optional<Animation> lastTransactionAnimation() { return transaction(); }
void clearTransactionAnimation() { transaction().reset(); }

} // namespace zuno::ui

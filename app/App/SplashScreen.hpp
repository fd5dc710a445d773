#pragma once
#include "platform/ui/Component.hpp"
#include "platform/ui/State.hpp"

namespace zuno {

// The product's mark: a brand-coloured rounded square with two dark message bubbles and the
// initial, drawn from shapes at any size.
ui::View ZunoLogoMark(double size);

// The first screen of every launch, shown while the boot check runs.
class SplashScreen : public ui::Component {
public:
    ui::View body() override;
    ui::State<double> logoScale{0.96};
};

} // namespace zuno

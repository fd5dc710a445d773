/*
 * Wraps a draw function in a component of its own, whose body calls it at each render and gives an
 * EmptyView when the function is empty.
 */
#include "platform/ui/Region.hpp"

#include <memory>

namespace zuno::ui {

namespace {

class RegionComponent final : public Component {
public:
    explicit RegionComponent(std::function<View()> draw) : draw_(std::move(draw)) {}
    View body() override { return draw_ ? draw_() : EmptyView(); }

private:
    std::function<View()> draw_;
};

} // namespace

View Region(std::function<View()> draw) {
    return child<RegionComponent>([draw = std::move(draw)] { return std::make_shared<RegionComponent>(draw); });
}

} // namespace zuno::ui

#pragma once
#include <optional>

#include "app/App/AppRouter.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// The mini-program home. Until mini-programs can be installed it lists none and says so; a route
// it is opened with is kept for the program it names.
class MiniDiscoveryScreen : public ui::Component {
public:
    explicit MiniDiscoveryScreen(std::optional<AppRouter::Route> route = std::nullopt) : route_(std::move(route)) {}
    ui::View body() override;

    const std::optional<AppRouter::Route>& route() const { return route_; }

private:
    std::optional<AppRouter::Route> route_;
};

} // namespace zuno

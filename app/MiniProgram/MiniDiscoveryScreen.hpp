#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/App/AppRouter.hpp"
#include "app/MiniProgram/MiniProgramModels.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// The mini-program home. It starts nothing by itself: the scan button is disabled, the market
// lists nothing, and a route only shows the app id it names.
class MiniDiscoveryScreen : public ui::Component {
public:
    // What the web container runs on here, shown in the status section.
    static constexpr const char* engineName = "Zunora 网页宿主 / 沙箱框架";

    explicit MiniDiscoveryScreen(std::optional<AppRouter::Route> route = std::nullopt) : route_(std::move(route)) {}
    ui::View body() override;

    const std::optional<AppRouter::Route>& route() const { return route_; }

private:
    std::optional<AppRouter::Route> route_;
    std::vector<std::string> recentAppIDs_;
    MiniHostState state_ = mini_host_state::Idle{};
};

} // namespace zuno

#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/App/AppRouter.hpp"
#include "app/MiniProgram/MiniContainerScreen.hpp"
#include "app/MiniProgram/MiniProgramModels.hpp"
#include "app/MiniProgram/MiniProgramStore.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/State.hpp"

namespace zuno {

// The mini-program home. It starts nothing by itself: the scan button is disabled, the market
// lists nothing, and a route only shows the app id it names.
class MiniDiscoveryScreen : public ui::Component {
public:
    // What the web container runs on here, shown in the status section.
    static constexpr const char* engineName = "Zunora 网页宿主 / 沙箱框架";

    // Owns a new, empty store for as long as it lives; the container screen covers it while that
    // store has an active program.
    explicit MiniDiscoveryScreen(std::optional<AppRouter::Route> route = std::nullopt,
                                 MiniContainerScreen::PageOpener openPage = MiniContainerScreen::browserPage());
    ui::View body() override;

    const std::optional<AppRouter::Route>& route() const { return route_; }
    const std::shared_ptr<MiniProgramStore>& store() const { return store_; }

private:
    std::optional<AppRouter::Route> route_;
    MiniContainerScreen::PageOpener openPage_;
    std::shared_ptr<MiniProgramStore> store_ = std::make_shared<MiniProgramStore>();
#if defined(ZUNO_TEST_HOOKS)
public:
    // Test builds: opens the program a mini route names in the store; throws what stops it.
    using Launch = std::function<Task<void>(std::shared_ptr<MiniProgramStore>, std::string appID)>;
    void setLaunch(Launch launch) { launch_ = std::move(launch); }
    // The development server's package of that id, through the launcher.
    static Launch developmentServerLaunch();

private:
    Task<void> launchRoutedProgram();
    Launch launch_;
    bool launched_ = false;
    ui::State<std::optional<std::string>> launchError_;
#endif
};

} // namespace zuno

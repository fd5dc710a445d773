/*
 * Builds the mini-program home as a list and covers it with the container screen while its own
 * store has an active program. body() reads the recent ids, the host state and the active manifest
 * from that one store, which it also hands to the container. In test builds a task started by the
 * view launches the program a mini route names into the same store, so a successful launch brings
 * up the cover by itself. A failed one ends as text in launchError_, which body() shows as a row.
 */
#include "app/MiniProgram/MiniDiscoveryScreen.hpp"

#include "app/MiniProgram/MiniHostStateText.hpp"
#if defined(ZUNO_TEST_HOOKS)
#include "app/App/AppEndpoints.hpp"
#include "app/MiniProgram/MiniProgramLauncher.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/Log.hpp"
#endif
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

namespace {

View MiniEmptyRecentView() {
    return HStack({12, Alignment::top},
                  {SystemImage("square.grid.2x2").foregroundColor(ZunoTheme::accent()),
                   VStack({4, Alignment::leading},
                          {Text("还没有最近使用").font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                           Text("可以扫一扫打开小程序，或从下方推荐开始。").font(Font::callout()).foregroundColor(ZunoTheme::textSecondary())})})
        .padding(Edges::vertical, 6)
        .accessibilityIdentifier("MiniEmptyRecentView");
}

} // namespace

MiniDiscoveryScreen::MiniDiscoveryScreen(std::optional<AppRouter::Route> route, MiniContainerScreen::PageOpener openPage)
    : route_(std::move(route)), openPage_(std::move(openPage)) {
    // The store comes from its member initializer, so it exists before this line runs.
    observe(*store_);
}

View MiniDiscoveryScreen::body() {
    Children first;
    first.push_back(Button(Label("扫一扫", "qrcode.viewfinder"), [] {}).disabled().accessibilityIdentifier("MiniDiscoveryScan"));
    // Routes of other kinds add no row.
    if (route_)
        if (const auto* mini = std::get_if<AppRouter::MiniRoute>(&*route_))
            first.push_back(Text("mini:" + mini->appID).accessibilityIdentifier("DeepLinkMini"));
#if defined(ZUNO_TEST_HOOKS)
    // The first star reads the state, the second the text in its optional.
    if (*launchError_) first.push_back(Text(**launchError_).foregroundColor(Color::red_()).accessibilityIdentifier("MiniLaunchError"));
#endif

    Children recent;
    const auto& recentIDs = store_->recentAppIDs.get();
    if (recentIDs.empty()) recent.push_back(MiniEmptyRecentView());
    for (const auto& id : recentIDs) recent.push_back(Text(id).id("recent-" + id));

#if defined(ZUNO_TEST_HOOKS)
    // Needed just by the test task below, hence under the same condition.
    auto self = std::static_pointer_cast<MiniDiscoveryScreen>(shared_from_this());
#endif
    return List({Section(first),
                 Section(recent, Text("最近使用")),
                 Section({Text("小程序市场未接入").foregroundColor(ZunoTheme::textSecondary())}, Text("推荐小程序")),
                 Section({Text(miniHostStateText(store_->state.get())).accessibilityIdentifier("MiniDiscoveryState"),
                          Text(engineName).foregroundColor(ZunoTheme::textSecondary())},
                         Text("状态"))})
        .listStyle("grouped")
        .scrollContentBackgroundHidden()
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .navigationTitle("小程序")
        .accessibilityIdentifier("MiniDiscoveryScreen")
        .fullScreenCover(Binding<bool>([store = store_] { return store->activeManifest.get().has_value(); }, [](bool) {}),
                         [store = store_, open = openPage_]() -> View {
                             // The cover's binding ignores writes, so it closes when the store has
                             // no active program, not by a dismissal alone. Store and opener are
                             // captured by themselves, without holding this screen.
                             return child<MiniContainerScreen>([store, open] { return std::make_shared<MiniContainerScreen>(store, open); });
                         })
#if defined(ZUNO_TEST_HOOKS)
        .task([self]() -> Task<void> { return self->launchRoutedProgram(); })
#endif
        ;
}

#if defined(ZUNO_TEST_HOOKS)
// Test builds only: the program a mini route names comes from the development server, once.
Task<void> MiniDiscoveryScreen::launchRoutedProgram() {
    // Kept in the coroutine's frame so that the screen outlives the wait below.
    auto self = std::static_pointer_cast<MiniDiscoveryScreen>(shared_from_this());
    const auto* mini = route_ ? std::get_if<AppRouter::MiniRoute>(&*route_) : nullptr;
    if (!mini || launched_ || !launch_) co_return;
    // Set before the wait, so a task started again meanwhile returns at the check above. A failed
    // launch is not tried again either.
    launched_ = true;
    std::optional<std::string> error;
    auto launching = launch_(store_, mini->appID);
    try {
        co_await std::move(launching);
    } catch (const std::exception& e) {
        // Copied, because the exception is gone once the handler ends.
        error = e.what();
    }
    if (error) {
        // The log gets the escaped text, the row on screen the text as it came.
        logLine("[Mini] launch refused: " + escapeForLog(*error));
        self->launchError_ = error;
    }
}

MiniDiscoveryScreen::Launch MiniDiscoveryScreen::developmentServerLaunch() {
    // The lambda captures nothing, so the running coroutine does not depend on the lambda object;
    // its arguments live in the coroutine's own frame.
    return [](std::shared_ptr<MiniProgramStore> store, std::string appID) -> Task<void> {
        // Only a server named for this run: never the configured production one.
        const auto named = processInfo::environment("ZUNO_API_BASE_URL");
        // The variable only has to be set; the address comes from AppEndpoints. Unset or
        // unparsable, there is no server and the launch throws.
        const auto server = named ? URL::parse(AppEndpoints::apiEndpoint()) : std::nullopt;
        if (!server) throw MiniBridgeError(MiniBridgeErrorCode::networkError, "No development server");
        // Stays in this frame until the awaited launch has ended.
        MiniProgramLauncher launcher(std::make_shared<MiniPackageManager>());
        auto launching = launcher.launchFromDevelopmentServer(std::move(store), *server, std::move(appID));
        co_await std::move(launching);
    };
}
#endif

} // namespace zuno

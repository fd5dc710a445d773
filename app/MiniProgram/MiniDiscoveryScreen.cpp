#include "app/MiniProgram/MiniDiscoveryScreen.hpp"

#include "app/MiniProgram/MiniHostStateText.hpp"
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
    observe(*store_);
}

View MiniDiscoveryScreen::body() {
    Children first;
    first.push_back(Button(Label("扫一扫", "qrcode.viewfinder"), [] {}).disabled().accessibilityIdentifier("MiniDiscoveryScan"));
    if (route_)
        if (const auto* mini = std::get_if<AppRouter::MiniRoute>(&*route_))
            first.push_back(Text("mini:" + mini->appID).accessibilityIdentifier("DeepLinkMini"));

    Children recent;
    const auto& recentIDs = store_->recentAppIDs.get();
    if (recentIDs.empty()) recent.push_back(MiniEmptyRecentView());
    for (const auto& id : recentIDs) recent.push_back(Text(id).id("recent-" + id));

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
                             return child<MiniContainerScreen>([store, open] { return std::make_shared<MiniContainerScreen>(store, open); });
                         });
}

} // namespace zuno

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

View MiniDiscoveryScreen::body() {
    Children first;
    first.push_back(Button(Label("扫一扫", "qrcode.viewfinder"), [] {}).disabled().accessibilityIdentifier("MiniDiscoveryScan"));
    if (route_)
        if (const auto* mini = std::get_if<AppRouter::MiniRoute>(&*route_))
            first.push_back(Text("mini:" + mini->appID).accessibilityIdentifier("DeepLinkMini"));

    Children recent;
    if (recentAppIDs_.empty()) recent.push_back(MiniEmptyRecentView());
    for (const auto& id : recentAppIDs_) recent.push_back(Text(id).id("recent-" + id));

    return List({Section(first),
                 Section(recent, Text("最近使用")),
                 Section({Text("小程序市场未接入").foregroundColor(ZunoTheme::textSecondary())}, Text("推荐小程序")),
                 Section({Text(miniHostStateText(state_)).accessibilityIdentifier("MiniDiscoveryState"),
                          Text(engineName).foregroundColor(ZunoTheme::textSecondary())},
                         Text("状态"))})
        .listStyle("grouped")
        .scrollContentBackgroundHidden()
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .navigationTitle("小程序")
        .accessibilityIdentifier("MiniDiscoveryScreen");
}

} // namespace zuno

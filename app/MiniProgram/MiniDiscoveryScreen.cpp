#include "app/MiniProgram/MiniDiscoveryScreen.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View MiniDiscoveryScreen::body() {
    return List({Section({Text("暂无小程序")
                              .foregroundColor(ZunoTheme::textSecondary())
                              .listRowBackground(ZunoTheme::panel().opacity(0.92))
                              .accessibilityIdentifier("MiniDiscoveryEmpty")},
                         Text("我的小程序"))})
        .scrollContentBackgroundHidden()
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .navigationTitle("小程序")
        .accessibilityIdentifier("MiniDiscoveryScreen");
}

} // namespace zuno

/*
 * Builds the signed-in devices page from the list held by the Me store, splitting it into the
 * device in use and the rest. The screen observes the store for changes, and a sign-out goes back
 * to the store together with the session from the environment. Last-active times take a separate
 * path: a timer raises a shared counter that is handed to the time labels, which word the time
 * against the clock given in the options.
 */
#include "app/Me/DevicesScreen.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Components/TickingTimeLabel.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Me/SettingsReadonlyRow.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

DevicesScreen::DevicesScreen(std::shared_ptr<MeStore> meStore, Options options)
    : meStore_(std::move(meStore)), options_(std::move(options)) {
    // The store must not be null: it is dereferenced here, through the member because the
    // parameter has already been moved from.
    observe(*meStore_);
}

// Lays out one device for both sections; the caller adds the row's id and the swipe action. A
// device with a lastActiveAt gets a label that follows the clock, one without it shows the
// ready-made lastActive text, and both carry the same accessibility identifier.
View DevicesScreen::deviceRow(const TrustedDevice& d) {
    Children name{Text(d.name).font(Font::callout().weighted("semibold"))};
    if (d.current)
        name.push_back(Text("本机")
                           .font(Font::caption2().weighted("semibold"))
                           .foregroundColor(ZunoTheme::primary())
                           .padding(EdgeInsets{2, 6, 2, 6})
                           .background(Capsule().fill(ZunoTheme::primary().opacity(0.12))));
    return HStack(StackOptions{.spacing = 12},
                  {SystemImage(d.current ? "iphone.gen3" : "laptopcomputer")
                       .font(Font::system(20, "semibold"))
                       .frame(38, 38)
                       .foregroundColor(ZunoTheme::primary())
                       .background(RoundedRectangle(8).fill(ZunoTheme::primary().opacity(0.12))),
                   VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {HStack(StackOptions{.spacing = 6}, name),
                           d.lastActiveAt ? TickingTimeLabel::make({.time = *d.lastActiveAt,
                                                                    .text = [platform = d.platform](Date at, Date now) {
                                                                        // The platform is captured by value because this
                                                                        // text is worked out again on later ticks, when the
                                                                        // reference d may no longer be valid.
                                                                        return platform + " · " + MeStore::relativeDeviceTime(at, now);
                                                                    },
                                                                    .now = options_.now,
                                                                    .ticks = clockTicks_,
                                                                    .font = Font::caption(),
                                                                    .color = ZunoTheme::textSecondary(),
                                                                    .accessibilityID = "DeviceLastActive-" + d.id})
                                          : Text(d.platform + " · " + d.lastActive)
                                                .font(Font::caption())
                                                .foregroundColor(ZunoTheme::textSecondary())
                                                .accessibilityIdentifier("DeviceLastActive-" + d.id),
                           Text(d.region).font(Font::caption2()).foregroundColor(ZunoTheme::textSecondary())}),
                   Spacer()})
        .accessibilityIdentifier("Device-" + d.id);
}

View DevicesScreen::body() {
    auto self = std::static_pointer_cast<DevicesScreen>(shared_from_this());
    Children here, others;
    // The current device gets no swipe action, so it cannot be signed out from this page. The
    // "here-" and "other-" prefixes keep the ids of the two sections apart.
    for (const auto& d : meStore_->devices.get()) {
        if (d.current) {
            here.push_back(deviceRow(d).id("here-" + d.id));
            continue;
        }
        // The handler runs after the loop has ended, so it owns a copy of the id instead of a
        // reference into the store's list.
        const std::string id = d.id;
        // No confirmation and no guard: each activation signs the device out once more.
        auto signOut = [self, id] {
            // Without a session in the environment the swipe does nothing.
            if (auto session = self->environmentObject<ZunoSession>()) me::startTask(self->meStore_->removeTrustedDevice(id, session));
        };
        others.push_back(deviceRow(d)
                             .id("other-" + d.id)
                             .swipeActions(Edge::trailing, true,
                                           {Button(Label("退出", "rectangle.portrait.and.arrow.right"), signOut, ButtonRole::destructive)}));
    }
    return me::onThemeBackground(
               List({Section(here, Text("本机")), Section(others, Text("已登录设备")),
                     Section({SettingsReadonlyRow{"新设备登录确认", "登录令牌校验", "checkmark.shield"}.body(),
                              SettingsReadonlyRow{"异常登录提醒", "服务端设备记录", "bell.badge"}.body(),
                              SettingsReadonlyRow{"设备密钥同步", "加密身份页管理", "key"}.body()},
                             Text("登录保护")),
                     me::errorSection(meStore_->lastError.get())}))
        .onTimer(options_.timeTick, [ticks = clockTicks_] { ticks->set(ticks->peek() + 1); })
        .navigationTitle("已登录设备")
        .accessibilityIdentifier("DevicesScreen");
}

} // namespace zuno

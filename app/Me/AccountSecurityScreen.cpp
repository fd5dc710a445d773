/*
 * Builds a grouped list of account details, login methods, security links and account actions from
 * the profile in the Me store. The constructor observes the store, and body() reads the profile
 * from it whenever it runs, keeping no copy in the component. The typed e-mail code is the one
 * piece of state the screen holds itself.
 */
#include "app/Me/AccountSecurityScreen.hpp"

#include "app/Me/MePage.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Me/SettingsReadonlyRow.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// The store must not be null, since it is dereferenced here. The parameter has been moved from by
// now, hence store_.
AccountSecurityScreen::AccountSecurityScreen(std::shared_ptr<MeStore> store) : store_(std::move(store)) { observe(*store_); }

View AccountSecurityScreen::body() {
    const auto& p = store_->profile.get();
    // The spacer takes up the free width, so label and value sit at opposite ends of the row.
    auto labelled = [](const std::string& label, const std::string& value) {
        return HStack({Text(label), Spacer(), Text(value).foregroundColor(ZunoTheme::textSecondary())});
    };
    // An empty e-mail shows a "not loaded" text instead; the Zuno ID has no such substitute. The
    // account status is fixed text and does not come from the store.
    return me::onThemeBackground(
               List({Section({labelled("Zuno ID", p.zunoID), labelled("邮箱", p.email.empty() ? "未加载" : p.email),
                              labelled("账号状态", "以账号与安全页为准")},
                             Text("账号资料")),
                     Section({TextField("邮件验证码", emailCode_.binding()).keyboardType("numberPad").accessibilityIdentifier("AccountEmailCode"),
                              Button("验证邮箱", [] {}), SettingsReadonlyRow{"密语解锁", "未接入", "number"}.body(),
                              SettingsReadonlyRow{"生物识别", "未接入", "faceid"}.body()},
                             Text("登录方式")),
                     Section({NavigationLink(MePage(MeDestination::devices), Text("登录设备")),
                              NavigationLink(MePage(MeDestination::encryption), Text("加密身份")),
                              SettingsReadonlyRow{"新设备登录提醒", "未接入", "bell.badge"}.body(),
                              SettingsReadonlyRow{"最近安全事件", "未接入", "checkmark.seal"}.body()},
                             Text("安全中心")),
                     Section({Button("冻结账号", [] {}), Button("注销账号", [] {}, ButtonRole::destructive)}, Text("账号操作"))})
                   .listStyle("insetGrouped"))
        .navigationTitle("账号与安全")
        .accessibilityIdentifier("AccountSecurityScreen");
}

} // namespace zuno

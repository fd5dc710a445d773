/*
 * Draws the security centre and the confirmation page its two dangerous operations share. The
 * centre puts an operation's title and warning into a MeRiskConfirmationPage value, which its link
 * carries.
 */
#include "app/Me/SecurityCenterScreens.hpp"

#include "app/Me/MePage.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/SettingsReadonlyRow.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View SecurityCenterScreen() {
    // The same wording serves as the link's value and the confirmation page's content, so an
    // operation's consequences are described in one place.
    const MeRiskConfirmationPage freeze{"冻结账号", "冻结后当前账号会退出登录，其他设备也需要重新验证。"};
    const MeRiskConfirmationPage close{"注销账号", "注销会清除账号身份、好友关系和服务端数据，进入冷静期前需要二次验证。"};
    return me::onThemeBackground(
               List({Section({SettingsReadonlyRow{"登录保护", "未接入", "checkmark.shield"}.body(),
                              SettingsReadonlyRow{"风险记录", "未接入", "waveform.path.ecg"}.body(),
                              NavigationLink(MePage(freeze), Label("冻结账号", "snowflake")).accessibilityIdentifier("SecurityFreeze")},
                             Text("账号保护")),
                     Section({NavigationLink(MePage(close), Label("注销账号", "person.crop.circle.badge.xmark"))
                                  .accessibilityIdentifier("SecurityCloseAccount")},
                             Text("危险操作"))}))
        .navigationTitle("安全中心")
        .accessibilityIdentifier("SecurityCenterScreen");
}

// The operation's title names both the page and its button. The switch writes understood_ through
// its binding, and the button's disabled state is worked out from it at each drawing. It starts as
// off, so a newly created page needs the switch turned first.
View RiskConfirmationScreen::body() {
    return me::onThemeBackground(
               List({Section({Text(message_).foregroundColor(ZunoTheme::textSecondary()),
                              Toggle("我已了解风险", understood_.binding()).accessibilityIdentifier("RiskUnderstood")}),
                     // Nothing to send: no call exists for these operations.
                     Section({Button(title_, [] {}, ButtonRole::destructive)
                                  .disabled(!*understood_)
                                  .accessibilityIdentifier("RiskConfirm")})})
                   .listStyle("insetGrouped"))
        .navigationTitle(title_)
        .accessibilityIdentifier("RiskConfirmationScreen");
}

} // namespace zuno

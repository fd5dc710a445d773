/*
 * Builds two full-size notices, one for sign-in and one for identity unlock, from a single shared
 * layout of logo, title and detail text.
 */
#include "app/App/EntryPlaceholders.hpp"

#include "app/App/SplashScreen.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

namespace {
// The title's identifier is derived from the screen's, so "UnlockIdentityView" yields
// "UnlockIdentityView.title" and both can be found separately.
View placeholder(const std::string& id, const std::string& title, const std::string& detail) {
    return VStack(StackOptions{.spacing = 14},
                  {ZunoLogoMark(52), Text(title).font(Font::title2().weighted("semibold")).accessibilityIdentifier(id + ".title"),
                   Text(detail).font(Font::callout()).foregroundColor(ZunoTheme::textSecondary()).multilineTextAlignment(Alignment::center)})
        .padding(24)
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .accessibilityIdentifier(id);
}
} // namespace

View SignInEntryPlaceholder() {
    return placeholder("OnboardingFlowView", "你已退出登录", "登录与注册页面尚未完成。");
}

View UnlockPlaceholder() {
    return placeholder("UnlockIdentityView", "解锁身份", "身份解锁页面尚未完成。");
}

} // namespace zuno

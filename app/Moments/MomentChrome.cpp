/*
 * Puts shared navigation settings around the moments pages and builds the feed's two placeholders.
 * wrap() and wrapPinned() differ only in how they arrange the content and paint the page colour;
 * both then go through framed(), so a change to title, bars or trailing button there reaches both
 * kinds of page. The placeholders keep no state and hand their callbacks to their buttons.
 */
#include "app/Moments/MomentChrome.hpp"

#include "app/App/ContactsViews.hpp"
#include "app/Moments/MomentPalette.hpp"

namespace zuno {

using namespace ui;

View MomentChrome::framed(View page) const {
    page = page.navigationTitle(title)
               .mod(Mod("navigationBarTitleDisplayMode", {{"mode", "inline"}}))
               .navigationBarHidden(false)
               .tabBarHidden(false);
    // An empty std::function tests false, so a symbol without an action adds no button.
    if (trailingSystemImage && trailingAction)
        page = page.toolbarItem("topBarTrailing", Button(SystemImage(*trailingSystemImage), trailingAction)
                                                      .accessibilityIdentifier("MomentChromeTrailing"));
    return page;
}

// Layers go from back to front: the swipe-back helper, the colour that runs under the safe areas,
// then the content filling the page.
View MomentChrome::wrap(const View& content) const {
    // The content carries the page colour too: a list that hides its own background would
    // otherwise show the window's dark under the page's light text.
    return framed(ZStack({NativeInteractivePopEnabler(), ColorView(NativeMomentColors::background()).ignoresSafeArea(),
                          content.frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity}).background(NativeMomentColors::background())}));
}

View MomentChrome::wrapPinned(const View& column, const View& bar) const {
    // Zero spacing leaves no gap between the column and the bar. The swipe-back helper has to be
    // placed here as well, since framed() does not add it.
    return framed(VStack(StackOptions{.spacing = 0}, {NativeInteractivePopEnabler(), column, bar})
                      .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                      .background(NativeMomentColors::background()));
}

View MomentsEmptyState(std::function<void()> compose) {
    return VStack(StackOptions{.spacing = 14},
                  {SystemImage("photo.on.rectangle.angled").font(Font::system(32)).foregroundColor(NativeMomentColors::secondaryText()),
                   Text("还没有朋友动态").font(Font::system(16)).foregroundColor(NativeMomentColors::secondaryText()),
                   Button("拍一张", std::move(compose)).buttonStyle("bordered")})
        .frame(FrameSpec{.maxWidth = infinity})
        .accessibilityIdentifier("MomentsEmptyState");
}

// The message is drawn as given, under a fixed headline, and centred because it may wrap over
// several lines.
View MomentsErrorState(const std::string& message, std::function<void()> retry) {
    return VStack(StackOptions{.spacing = 14},
                  {SystemImage("exclamationmark.icloud").font(Font::system(32)).foregroundColor(NativeMomentColors::secondaryText()),
                   Text("朋友圈加载失败").font(Font::system(16)).foregroundColor(NativeMomentColors::secondaryText()),
                   Text(message)
                       .font(Font::caption())
                       .foregroundColor(NativeMomentColors::secondaryText().opacity(0.8))
                       .multilineTextAlignment(Alignment::center)
                       .accessibilityIdentifier("MomentsErrorMessage"),
                   Button("重试", std::move(retry)).buttonStyle("bordered")})
        .frame(FrameSpec{.maxWidth = infinity})
        .accessibilityIdentifier("MomentsErrorState");
}

} // namespace zuno

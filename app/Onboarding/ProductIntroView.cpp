/*
 * Builds the introduction page as one column: three cards from a shared row builder, then the
 * button that carries the caller's start action, then a plain text button. The page holds no state
 * of its own, so what it shows depends on nothing but the theme and the texts written here.
 */
#include "app/Onboarding/ProductIntroView.hpp"

#include "app/Components/ZunoButton.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

namespace {

// One card: an icon tile of fixed 34 by 34 size beside a title and a detail text. The row is
// aligned at the top, so the tile stays level with the title when the detail runs over several
// lines. Only the vertical size of the detail is fixed, which leaves its width to the card and
// lets it wrap at full height.
View introRow(const std::string& icon, const std::string& title, const std::string& detail) {
    View tile = SystemImage(icon)
                    .font(Font::headline())
                    .foregroundColor(ZunoTheme::onPrimary())
                    .frame(34, 34)
                    .background(ShapeSpec::rounded(10), ZunoTheme::primary());
    View texts = VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                        {Text(title).font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                         Text(detail).font(Font::callout()).foregroundColor(ZunoTheme::textSecondary()).fixedSize(false, true)});
    return HStack(StackOptions{.spacing = 12, .alignment = Alignment::top}, {tile, texts})
        .padding(12)
        .background(ShapeSpec::rounded(14), ZunoTheme::panelElevated());
}

} // namespace

View ProductIntroView(std::function<void()> start) {
    return VStack(StackOptions{.spacing = 16, .alignment = Alignment::leading},
                  {introRow("heart.fill", "亲密聊天", "围绕熟人和亲密关系设计，消息、语音和提醒都更贴近日常。"),
                   introRow("lock.shield.fill", "本机加密身份", "密语用于解锁本机聊天身份，账号验证后再设置。"),
                   introRow("play.rectangle.fill", "娱乐内容", "短视频、朋友圈和小程序入口会逐步接入到同一个体验里。"),
                   ZunoButton::make({.title = "进入 Zunora",
                                     .systemImage = "arrow.right",
                                     .successTitle = "开始",
                                     .showsSuccessFeedback = true,
                                     .action = std::move(start)}),
                   // Nothing to switch to yet: the app speaks one language.
                   Button("切换语言", [] {})
                       .buttonStyle("plain")
                       .font(Font::callout().weighted("semibold"))
                       .foregroundColor(ZunoTheme::textSecondary())
                       .frame(FrameSpec{.maxWidth = infinity})});
}

} // namespace zuno

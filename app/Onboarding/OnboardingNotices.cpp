#include "app/Onboarding/OnboardingNotices.hpp"

#include <algorithm>
#include <cstdio>

#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

View OnboardingStatusNotice(const std::string& systemImage, const std::string& title, const std::string& message,
                            const Color& tint) {
    const auto shape = ShapeSpec::rounded(14);
    View badge = ZStack({Circle().fill(tint.opacity(0.16)),
                         SystemImage(systemImage).font(Font::system(15, "bold")).foregroundColor(tint)})
                     .frame(34, 34);
    View texts = VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                        {Text(title).font(Font::callout().weighted("bold")).foregroundColor(ZunoTheme::textPrimary()),
                         Text(message).font(Font::footnote()).foregroundColor(ZunoTheme::textSecondary()).fixedSize(false, true)});
    return HStack(StackOptions{.spacing = 12, .alignment = Alignment::top}, {badge, texts})
        .padding(14)
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .background(Shape(shape).fill(LinearGradient({tint.opacity(0.14), ZunoTheme::panelElevated().opacity(0.92)},
                                                    Alignment::topLeading, Alignment::bottomTrailing)))
        .overlay(Shape(shape).stroke(tint.opacity(0.38), 1))
        .shadow(tint.opacity(0.12), 12, 0, 8)
        .accessibilityElement("combine");
}

View VerificationStatusRow(const std::string& title, bool verified) {
    const Color mark = verified ? ZunoTheme::accent() : ZunoTheme::textSecondary();
    return HStack(StackOptions{.spacing = 8},
                  {SystemImage(verified ? "checkmark.circle.fill" : "circle").foregroundColor(mark),
                   Text(title).font(Font::callout()).foregroundColor(ZunoTheme::textPrimary()), Spacer(),
                   Text(verified ? "已通过" : "待验证").font(Font::caption()).foregroundColor(mark)})
        .padding(EdgeInsets{10, 12, 10, 12})
        .background(ShapeSpec::rounded(12), ZunoTheme::panelElevated());
}

std::string otpIssueLine(int issueNumber) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", std::max(issueNumber, 1));
    return std::string("验证码邮件 #") + number;
}

View OTPIssueNotice(int issueNumber, const std::string& email) {
    const auto shape = ShapeSpec::rounded(14);
    return HStack(StackOptions{.spacing = 10, .alignment = Alignment::top},
                  {SystemImage("number.circle.fill").foregroundColor(ZunoTheme::accent()),
                   VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                          {Text(otpIssueLine(issueNumber))
                               .font(Font::callout().weighted("bold"))
                               .foregroundColor(ZunoTheme::textPrimary()),
                           Text("已发送到 " + email + "。如果多次发送，只输入最新编号邮件里的 6 位数字。")
                               .font(Font::caption())
                               .foregroundColor(ZunoTheme::textSecondary())
                               .fixedSize(false, true)})})
        .padding(12)
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .background(shape, ZunoTheme::panelElevated())
        .overlay(Shape(shape).stroke(ZunoTheme::separator().opacity(0.72), 1));
}

} // namespace zuno

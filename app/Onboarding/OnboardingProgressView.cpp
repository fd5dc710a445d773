#include "app/Onboarding/OnboardingProgressView.hpp"

#include <algorithm>

#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

namespace onboarding {

std::string progressLabel(int currentStep) {
    switch (currentStep) {
    case 1: return "验证账号";
    case 2: return "设置资料";
    case 3: return "保护身份";
    default: return "进入首页";
    }
}

double progressFraction(int currentStep, int totalSteps) {
    if (totalSteps <= 0) return 0;
    return std::min(1.0, std::max(0.0, static_cast<double>(currentStep) / totalSteps));
}

} // namespace onboarding

View OnboardingProgressView(int currentStep, int totalSteps) {
    const auto numbers = std::to_string(currentStep) + "/" + std::to_string(totalSteps);
    View heading = HStack({Text("步骤 " + numbers).font(Font::caption().weighted("bold")).foregroundColor(ZunoTheme::accent()),
                           Spacer(),
                           Text(onboarding::progressLabel(currentStep))
                               .font(Font::caption().weighted("semibold"))
                               .foregroundColor(ZunoTheme::textSecondary())})
                       .frame(FrameSpec{.maxWidth = infinity});
    View bar = ProgressView(onboarding::progressFraction(currentStep, totalSteps))
                   .tint(ZunoTheme::accent())
                   .background(Capsule().fill(ZunoTheme::panelElevated()))
                   .clipShape(ShapeSpec::capsule())
                   .frame(FrameSpec{.height = 6, .maxWidth = infinity});
    return VStack(StackOptions{.spacing = 8, .alignment = Alignment::leading}, {heading, bar})
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .accessibilityElement("combine")
        .accessibilityLabel("安装进度")
        .mod({"accessibilityValue",
              {{"value", "步骤 " + std::to_string(currentStep) + " / " + std::to_string(totalSteps)}}});
}

View CompletionSummaryView() {
    View seal = SystemImage("checkmark.seal.fill")
                    .font(Font::system(28, "bold"))
                    .foregroundColor(ZunoTheme::accent())
                    .frame(44, 44)
                    .background(Circle().fill(ZunoTheme::accent().opacity(0.16)));
    View texts = VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                        {Text("设置完成").font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                         Text("正在进入首页").font(Font::callout()).foregroundColor(ZunoTheme::textSecondary())});
    return VStack(StackOptions{.spacing = 14, .alignment = Alignment::leading},
                  {HStack(StackOptions{.spacing = 12}, {seal, texts}),
                   ProgressView().tint(ZunoTheme::accent()).accessibilityLabel("正在进入首页")})
        .padding(16)
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .background(ShapeSpec::rounded(14), ZunoTheme::panelElevated());
}

} // namespace zuno

#pragma once
#include <string>

#include "platform/ui/View.hpp"

namespace zuno {

// The wizard's stage: "步骤 n/t" with the stage's name over a bar filled to n/t.
ui::View OnboardingProgressView(int currentStep, int totalSteps);
// The final card: a seal, "设置完成", "正在进入首页" and a spinner.
ui::View CompletionSummaryView();

namespace onboarding {
// "验证账号", "设置资料", "保护身份" for stages 1 to 3, "进入首页" for any other.
std::string progressLabel(int currentStep);
// currentStep / totalSteps clamped to 0...1; 0 when there are no stages.
double progressFraction(int currentStep, int totalSteps);
} // namespace onboarding

} // namespace zuno

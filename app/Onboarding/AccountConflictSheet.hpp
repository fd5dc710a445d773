#pragma once
#include <functional>

#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "platform/ui/View.hpp"

namespace zuno {

// Names the existing account of a conflicting sign-in and offers to link the new sign-in
// method to it or to leave the accounts apart. The merge token is never shown.
ui::View AccountConflictSheet(const OnboardingFlowModel::PendingConflict& conflict, std::function<void()> onMerge,
                              std::function<void()> onCancel);

} // namespace zuno

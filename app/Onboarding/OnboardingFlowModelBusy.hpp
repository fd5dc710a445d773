#pragma once
#include "app/Onboarding/OnboardingFlowModel.hpp"

namespace zuno {

// The busy section of an asynchronous action: errors emptied and the flag up on entry, the
// flag down when the action leaves, on every path, as the last thing it does.
class OnboardingFlowModel::BusySection {
public:
    explicit BusySection(OnboardingFlowModel& model) : model_(model) {
        model_.clearErrors();
        model_.isBusy = true;
    }
    ~BusySection() { model_.isBusy = false; }
    BusySection(const BusySection&) = delete;
    BusySection& operator=(const BusySection&) = delete;

private:
    OnboardingFlowModel& model_;
};

} // namespace zuno

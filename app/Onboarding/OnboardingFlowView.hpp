#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/App/AppRouter.hpp"
#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/ScrollProxy.hpp"
#include "platform/ui/State.hpp"

namespace zuno {

class AppleSignInManager;
class GoogleSignInManager;
class ZunoSession;

// The sign-up and sign-in wizard: a brand header, a card with the progress, the step title,
// a notice for the newest error code and the step's controls, and the account-conflict sheet.
// Never calls the server itself; every action goes through the model with the environment's
// session. Once the model completes it hands over after a pause, through the session check
// (unlock for an account whose identity key is not on this device).
class OnboardingFlowView : public ui::Component {
public:
    using Step = OnboardingFlowModel::Step;
    using EmailLoginTab = OnboardingFlowModel::EmailLoginTab;

    static constexpr int progressTotal = 4;
    static constexpr double handOverSeconds = 0.9;

    explicit OnboardingFlowView(std::shared_ptr<AppRouter> router);
    OnboardingFlowView(std::shared_ptr<OnboardingFlowModel> model, std::shared_ptr<AppRouter> router);

    ui::View body() override;
    const std::shared_ptr<OnboardingFlowModel>& model() const { return model_; }
    const ui::ScrollProxy& scrollProxy() const { return scroll_; }

    static std::string headerTitle(Step step);
    static std::string stepTitle(Step step, EmailLoginTab tab);
    static std::string stepDescription(Step step, EmailLoginTab tab);
    static int progressIndex(Step step);
    static std::string errorIcon(std::string_view code);
    static std::string errorTitle(std::string_view code);
    static std::string errorMessage(std::string_view code);

private:
    ui::View header() const;
    ui::View contentPanel();
    ui::View stepView();
    ui::View introStep();
    ui::View authChoiceStep();
    ui::View emailLoginStep();
    ui::View passwordTab();
    ui::View codeTab();
    ui::View registerStep();
    ui::View forgotPasswordStep();
    ui::View profileStep();
    ui::View createPassphraseStep();
    ui::View confirmPassphraseStep();

    template <class T>
    ui::Binding<T> field(Published<T> OnboardingFlowModel::*member) const;
    using Action = std::function<Task<void>(OnboardingFlowModel&, std::shared_ptr<ZunoSession>)>;
    // Starts a model action with the environment's session in a task of its own that the
    // screen neither keeps nor cancels. Holds the model and the session, never the screen, so
    // a button may run it after the screen has gone.
    std::function<void(Action)> launcher() const;
    void stepChanged(Step step);
    void cancelHandOver();
    // A field near the panel's end can take the keyboard with the step's buttons below the
    // window's edge (a 720-point window): the panel's end is brought into view with it.
    std::function<void()> showsPanelEnd() const;
    static constexpr const char* panelAnchor = "OnboardingPanel";

    std::shared_ptr<OnboardingFlowModel> model_;
    std::shared_ptr<AppRouter> router_;
    std::shared_ptr<AppleSignInManager> appleManager_;
    std::shared_ptr<GoogleSignInManager> googleManager_;
    ui::ScrollProxy scroll_;
    // Each step change ends the pending hand-over: a task runs only while its number is current.
    std::shared_ptr<std::uint64_t> completionTask_ = std::make_shared<std::uint64_t>(0);
};

} // namespace zuno

#include "app/App/ZunoSession.hpp"
#include "app/Components/ZunoButton.hpp"
#include "app/Onboarding/AppleSignInManager.hpp"
#include "app/Onboarding/GoogleSignInManager.hpp"
#include "app/Onboarding/OnboardingFields.hpp"
#include "app/Onboarding/OnboardingFlowView.hpp"
#include "app/Onboarding/OnboardingNotices.hpp"
#include "app/Onboarding/OnboardingProgressView.hpp"
#include "app/Onboarding/OnboardingRules.hpp"
#include "app/Onboarding/ProductIntroView.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

namespace {

// Secondary while nothing is typed: a warning before the first key would blame the person for
// a field they have not touched yet.
Color hintColor(onboarding::HintTone tone) {
    switch (tone) {
    case onboarding::HintTone::instruction: return ZunoTheme::textSecondary();
    case onboarding::HintTone::met: return ZunoTheme::accent();
    case onboarding::HintTone::unmet: return ZunoTheme::warning();
    }
    return ZunoTheme::textSecondary();
}

View providerButton(const std::string& symbol, const std::string& title, std::function<void()> action) {
    View row = HStack(StackOptions{.spacing = 8}, {SystemImage(symbol), Text(title)})
                   .font(Font::body().weighted("semibold"))
                   .foregroundColor(ZunoTheme::onPrimary())
                   .frame(FrameSpec{.maxWidth = infinity})
                   .padding(Edges::vertical, 14)
                   .background(ShapeSpec::rounded(14), ZunoTheme::primary());
    return Button(row, std::move(action)).buttonStyle("plain");
}

} // namespace

View OnboardingFlowView::stepView() {
    switch (model_->step.get()) {
    case Step::intro: return introStep();
    case Step::authChoice: return authChoiceStep();
    case Step::emailLogin: return emailLoginStep();
    case Step::register_: return registerStep();
    case Step::forgotPassword: return forgotPasswordStep();
    case Step::profile: return profileStep();
    case Step::createPassphrase: return createPassphraseStep();
    case Step::confirmPassphrase: return confirmPassphraseStep();
    case Step::complete: return CompletionSummaryView();
    }
    return EmptyView();
}

View OnboardingFlowView::introStep() {
    auto model = model_;
    return ProductIntroView([model] { model->startSetup(); });
}

View OnboardingFlowView::authChoiceStep() {
    const bool busy = model_->isBusy.get();
    auto model = model_;
    auto apple = appleManager_;
    auto google = googleManager_;
    auto go = launcher();
    return Group({Text("选择登录或注册方式，在本设备建立加密身份。").font(Font::callout()).foregroundColor(ZunoTheme::textSecondary()),
                  providerButton("apple.logo", "使用 Apple 登录",
                                 [go, apple] {
                                     go([apple](OnboardingFlowModel& m, std::shared_ptr<ZunoSession> s) {
                                         return m.loginWithApple(std::move(s), apple);
                                     });
                                 })
                      .disabled(busy)
                      .accessibilityIdentifier("AppleSignInButton"),
                  providerButton("globe", "使用 Google 登录",
                                 [go, google] {
                                     go([google](OnboardingFlowModel& m, std::shared_ptr<ZunoSession> s) {
                                         return m.loginWithGoogle(std::move(s), google);
                                     });
                                 })
                      .disabled(busy)
                      .accessibilityIdentifier("GoogleSignInButton"),
                  Button(Text("其他登录方式")
                             .font(Font::footnote())
                             .foregroundColor(ZunoTheme::textSecondary())
                             .frame(FrameSpec{.maxWidth = infinity})
                             .padding(Edges::top, 4),
                         [model] { model->chooseEmailLogin(); })
                      .buttonStyle("plain")
                      .disabled(busy)
                      .accessibilityIdentifier("EmailLoginButton")});
}

View OnboardingFlowView::profileStep() {
    auto model = model_;
    return Group({TextField("昵称", field(&OnboardingFlowModel::nickname)).textFieldStyle("roundedBorder"),
                  ZunoButton::make({.title = "继续",
                                    .systemImage = "arrow.right",
                                    .successTitle = "已保存",
                                    .showsSuccessFeedback = true,
                                    .canSucceed = [model] { return !unicode::isBlank(model->nickname.get()); },
                                    .action = [model] { model->saveProfile(); }})});
}

View OnboardingFlowView::createPassphraseStep() {
    auto model = model_;
    const auto& m = *model_;
    const auto option = m.passphraseOption.get();
    const bool valid = m.passphraseIsValid();
    const bool accepted = m.warningShown.get();
    return Group(
        {PassphraseOptionMenu(option, [model](PassphraseOption o) { model->selectPassphraseOption(o); }),
         PassphraseEntryField("设置密语", field(&OnboardingFlowModel::passphrase), option, "PassphraseDigitCodeField",
                              showsPanelEnd()),
         Text("用于在本机解锁加密聊天。请记住它；忘记后可能无法恢复本机聊天身份。")
             .font(Font::callout())
             .foregroundColor(ZunoTheme::textSecondary())
             .fixedSize(false, true),
         Text(std::string(option.helperText())).foregroundColor(hintColor(onboarding::passphraseHintTone(m.passphrase.get(), valid))),
         VerificationStatusRow("密语格式", valid),
         ZunoButton::make({.title = accepted ? "已了解恢复风险" : "我已了解恢复风险",
                           .systemImage = accepted ? "checkmark.circle.fill" : "exclamationmark.shield",
                           .successTitle = "已确认",
                           .showsSuccessFeedback = true,
                           .action = [model] { model->acceptPassphraseWarning(); }}),
         ZunoButton::make({.title = "下一步",
                           .systemImage = "arrow.right",
                           .disabled = !(accepted && valid),
                           .successTitle = "已通过",
                           .showsSuccessFeedback = true,
                           .canSucceed = [model] { return model->warningShown.get() && model->passphraseIsValid(); },
                           .action = [model] { model->createPassphraseNext(); }})});
}

View OnboardingFlowView::confirmPassphraseStep() {
    auto model = model_;
    const auto& m = *model_;
    const bool confirmed = m.passphraseConfirmed.get();
    const bool matches = m.confirmPassphrase.get() == m.passphrase.get();
    return Group(
        {PassphraseEntryField("再次输入密语", field(&OnboardingFlowModel::confirmPassphrase), m.passphraseOption.get(),
                              "ConfirmPassphraseDigitCodeField", showsPanelEnd()),
         VerificationStatusRow("密语确认", confirmed),
         // Also held while a setup runs, so one tap cannot start a second one.
         ZunoButton::make({.title = confirmed ? "已通过" : "确认",
                           .systemImage = confirmed ? "checkmark.circle.fill" : "checkmark.seal",
                           .disabled = !matches || m.isBusy.get(),
                           .successTitle = "已通过",
                           .showsSuccessFeedback = true,
                           .canSucceed = [model] { return model->confirmPassphrase.get() == model->passphrase.get(); },
                           .action =
                               [go = launcher()] {
                                   go([](OnboardingFlowModel& m, std::shared_ptr<ZunoSession> s) {
                                       return m.confirmPassphraseNext(std::move(s));
                                   });
                               }})});
}

} // namespace zuno

#include "app/App/ZunoSession.hpp"
#include "app/Components/ZunoButton.hpp"
#include "app/Onboarding/OnboardingFields.hpp"
#include "app/Onboarding/OnboardingFlowView.hpp"
#include "app/Onboarding/OnboardingNotices.hpp"
#include "app/Onboarding/OnboardingRules.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

namespace {

using Model = OnboardingFlowModel;

View textButton(const std::string& title, const Color& color, std::function<void()> action) {
    return Button(Text(title)
                      .font(Font::callout().weighted("semibold"))
                      .foregroundColor(color)
                      .frame(FrameSpec{.maxWidth = infinity}),
                  std::move(action))
        .buttonStyle("plain");
}

View contentType(View field, const std::string& type) { return field.mod({"textContentType", {{"value", type}}}); }

// A button that carries an identifier of its own besides the one of its title.
View identified(View button, const std::string& id) {
    return VStack({std::move(button)}).frame(FrameSpec{.maxWidth = infinity}).accessibilityIdentifier(id);
}

bool contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

} // namespace

View OnboardingFlowView::emailLoginStep() {
    auto model = model_;
    const Binding<EmailLoginTab> tab([model] { return model->emailLoginTab.get(); },
                                     [model](EmailLoginTab t) { model->switchEmailLoginTab(t); });
    View picker = Picker("登录方式", tab, {{EmailLoginTab::password, "用户名 / 密码"}, {EmailLoginTab::otp, "邮箱验证码"}})
                      .pickerStyle("segmented");
    return Group({picker, model_->emailLoginTab.get() == EmailLoginTab::password ? passwordTab() : codeTab()});
}

View OnboardingFlowView::passwordTab() {
    const auto& m = *model_;
    const bool offer = m.showUsernameRegisterConfirm.get();
    const bool busy = m.isBusy.get();
    auto model = model_;
    auto go = launcher();
    Children rows = {
        TextField("用户名", field(&Model::usernameInput))
            .textFieldStyle("roundedBorder")
            .autocapitalizationNever()
            .autocorrectionDisabled()
            .disabled(offer)
            .accessibilityIdentifier("CredentialField"),
        contentType(SecureField("密码", field(&Model::loginPassword)).textFieldStyle("roundedBorder"),
                    offer ? "newPassword" : "password")
            .disabled(offer)
            .accessibilityIdentifier("PasswordField"),
    };
    if (!offer) {
        rows.push_back(identified(
            ZunoButton::make({.title = "登录",
                              .systemImage = "arrow.right",
                              .disabled = busy || m.usernameInput.get().empty() || m.loginPassword.get().empty(),
                              .action = [go] { go([](Model& mm, auto s) { return mm.loginWithPassword(std::move(s)); }); }}),
            "PasswordLoginButton"));
        return Group(std::move(rows));
    }
    rows.push_back(HStack(StackOptions{.spacing = 8},
                          {SystemImage("person.badge.plus").foregroundColor(ZunoTheme::accent()),
                           Text("该用户名未注册，再次输入密码即可完成注册")
                               .font(Font::footnote())
                               .foregroundColor(ZunoTheme::textSecondary())}));
    rows.push_back(contentType(SecureField("再次输入密码确认", field(&Model::loginPasswordConfirm)).textFieldStyle("roundedBorder"),
                               "newPassword")
                       .accessibilityIdentifier("RegisterConfirmField"));
    rows.push_back(ZunoButton::make(
        {.title = "注册",
         .systemImage = "person.badge.plus",
         .disabled = busy || m.loginPasswordConfirm.get().empty(),
         .action = [go] { go([](Model& mm, auto s) { return mm.registerWithUsername(std::move(s)); }); }}));
    rows.push_back(textButton("取消", ZunoTheme::textSecondary(), [model] { model->cancelUsernameRegister(); }));
    return Group(std::move(rows));
}

View OnboardingFlowView::codeTab() {
    const auto& m = *model_;
    const bool busy = m.isBusy.get();
    auto model = model_;
    auto go = launcher();
    auto send = [go] { go([](Model& mm, auto s) { return mm.sendOtp(std::move(s)); }); };
    Children rows = {EmailInputField(field(&Model::email))};
    if (m.otpIssueNumber.get() == 0) {
        rows.push_back(ZunoButton::make({.title = "发送验证码",
                                         .systemImage = "paperplane",
                                         .disabled = busy || !contains(m.email.get(), '@'),
                                         .action = send}));
        return Group(std::move(rows));
    }
    const bool verified = m.emailVerified.get();
    rows.push_back(OTPIssueNotice(m.otpIssueNumber.get(), m.email.get()));
    rows.push_back(DigitCodeField::make(
        {.title = "验证码", .text = field(&Model::otp), .length = 6, .accessibilityIdentifier = "OTPDigitCodeField"}));
    rows.push_back(VerificationStatusRow("邮箱验证", verified));
    rows.push_back(ZunoButton::make({.title = verified ? "已通过" : "验证",
                                     .systemImage = verified ? "checkmark.circle.fill" : "checkmark",
                                     .disabled = busy,
                                     .action = [go] { go([](Model& mm, auto s) { return mm.verifyOtp(std::move(s)); }); }}));
    rows.push_back(
        ZunoButton::make({.title = "重新发送验证码", .systemImage = "arrow.clockwise", .disabled = busy, .action = send}));
    rows.push_back(textButton("更换邮箱", ZunoTheme::textSecondary(), [model] { model->changeEmail(); }));
    return Group(std::move(rows));
}

View OnboardingFlowView::registerStep() {
    const auto& m = *model_;
    auto model = model_;
    auto go = launcher();
    const bool longEnough = onboarding::characterCount(m.loginPassword.get()) >= 8;
    View hint = HStack(StackOptions{.spacing = 6},
                       {SystemImage(longEnough ? "checkmark.circle.fill" : "circle")
                            .foregroundColor(longEnough ? ZunoTheme::accent() : ZunoTheme::textSecondary()),
                        Text("至少 8 个字符").foregroundColor(ZunoTheme::textSecondary())})
                    .font(Font::caption());
    return Group(
        {EmailInputField(field(&Model::email)),
         contentType(SecureField("密码（8-72 位）", field(&Model::loginPassword)).textFieldStyle("roundedBorder"), "newPassword")
             .accessibilityIdentifier("RegisterPasswordField"),
         contentType(SecureField("确认密码", field(&Model::loginPasswordConfirm)).textFieldStyle("roundedBorder"), "newPassword")
             .accessibilityIdentifier("RegisterPasswordConfirmField"),
         hint,
         identified(ZunoButton::make({.title = "注册",
                                      .systemImage = "person.badge.plus",
                                      .disabled = m.isBusy.get() || m.email.get().empty() || m.loginPassword.get().empty(),
                                      .action = [go] { go([](Model& mm, auto s) { return mm.registerWithEmail(std::move(s)); }); }}),
                    "RegisterButton"),
         textButton("已有账号？去登录", ZunoTheme::accent(), [model] { model->backToEmailLogin(); })});
}

View OnboardingFlowView::forgotPasswordStep() {
    const auto& m = *model_;
    const bool busy = m.isBusy.get();
    auto model = model_;
    auto go = launcher();
    auto send = [go] { go([](Model& mm, auto s) { return mm.forgotPasswordSendOTP(std::move(s)); }); };
    switch (m.forgotPasswordPhase.get()) {
    case Model::ForgotPasswordPhase::emailInput:
        return Group({EmailInputField(field(&Model::email)),
                      ZunoButton::make({.title = "发送验证码",
                                        .systemImage = "paperplane",
                                        .disabled = busy || !contains(m.email.get(), '@'),
                                        .action = send}),
                      textButton("返回登录", ZunoTheme::textSecondary(), [model] { model->backToEmailLogin(); })});
    case Model::ForgotPasswordPhase::otpInput:
        return Group({OTPIssueNotice(m.otpIssueNumber.get(), m.email.get()),
                      DigitCodeField::make({.title = "验证码",
                                            .text = field(&Model::forgotPasswordOTP),
                                            .length = 6,
                                            .accessibilityIdentifier = "ForgotPasswordOTPField"}),
                      ZunoButton::make({.title = "验证",
                                        .systemImage = "checkmark",
                                        .disabled = onboarding::characterCount(m.forgotPasswordOTP.get()) < 6,
                                        .action = [model] { model->forgotPasswordVerifyOTP(); }}),
                      ZunoButton::make({.title = "重新发送", .systemImage = "arrow.clockwise", .disabled = busy, .action = send})});
    case Model::ForgotPasswordPhase::newPassword:
        break;
    }
    return Group(
        {contentType(SecureField("新密码（8-72 位）", field(&Model::forgotPasswordNewPassword)).textFieldStyle("roundedBorder"),
                     "newPassword")
             .accessibilityIdentifier("ForgotPasswordNewField"),
         contentType(SecureField("确认新密码", field(&Model::forgotPasswordConfirm)).textFieldStyle("roundedBorder"), "newPassword")
             .accessibilityIdentifier("ForgotPasswordConfirmField"),
         ZunoButton::make({.title = "设置新密码",
                           .systemImage = "key",
                           .disabled = busy || m.forgotPasswordNewPassword.get().empty(),
                           .action = [go] { go([](Model& mm, auto s) { return mm.forgotPasswordSubmit(std::move(s)); }); }})});
}

} // namespace zuno

/*
 * Checks the wizard transitions that need no server. Each test builds a bare model, sets its
 * observable fields directly, calls a transition and reads the fields back, so no session or task
 * runner takes part. One model usually runs through several transitions in a row, which means
 * later expectations build on state left by earlier calls. Error codes are compared as whole
 * ordered lists, so a leftover or repeated code fails the check.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "platform/async/MainExecutor.hpp"

using namespace zuno;
using Step = OnboardingFlowModel::Step;
using Tab = OnboardingFlowModel::EmailLoginTab;
using Phase = OnboardingFlowModel::ForgotPasswordPhase;
using Codes = std::vector<std::string>;

TEST(OnboardingFlowModel, StartsAtTheIntroWithEverythingEmpty) {
    OnboardingFlowModel m;
    EXPECT_EQ(m.step.get(), Step::intro);
    EXPECT_EQ(m.passphraseOption.get(), PassphraseOption::fourDigit);
    EXPECT_EQ(m.emailLoginTab.get(), Tab::password);
    EXPECT_EQ(m.forgotPasswordPhase.get(), Phase::emailInput);
    EXPECT_EQ(m.otpIssueNumber.get(), 0);
    // The list works because the flags share one type, as the texts below do. A failure prints
    // only the loop expression, so the field that broke it has to be found by hand.
    for (auto* flag : {&m.warningShown, &m.emailVerified, &m.passphraseConfirmed, &m.localSeedInitialized, &m.isBusy,
                       &m.showUsernameRegisterConfirm})
        EXPECT_FALSE(flag->get());
    for (auto* text : {&m.email, &m.usernameInput, &m.otp, &m.nickname, &m.passphrase, &m.confirmPassphrase,
                       &m.loginPassword, &m.loginPasswordConfirm, &m.forgotPasswordOTP, &m.forgotPasswordNewPassword,
                       &m.forgotPasswordConfirm})
        EXPECT_TRUE(text->get().empty());
    EXPECT_TRUE(m.errors.get().empty());
    EXPECT_FALSE(m.pendingConflict.get());
}

TEST(OnboardingFlowModel, NavigationEmptiesErrorsAndMovesAlongTheStepGraph) {
    OnboardingFlowModel m;
    m.errors = Codes{"wrong_code"};
    m.startSetup();
    EXPECT_EQ(m.step.get(), Step::authChoice);
    EXPECT_TRUE(m.errors.get().empty());

    // Password is the tab a new model starts on, so the other tab is set first; otherwise the
    // check below would pass even if chooseEmailLogin left the tab alone.
    m.emailLoginTab = Tab::otp;
    m.chooseEmailLogin();
    EXPECT_EQ(m.step.get(), Step::emailLogin);
    EXPECT_EQ(m.emailLoginTab.get(), Tab::password) << "the e-mail choice always opens the password tab";

    // Switching to the tab already shown still hides the offer and clears the repeat.
    m.showUsernameRegisterConfirm = true;
    m.loginPasswordConfirm = "pw";
    m.errors = Codes{"login_failed"};
    m.switchEmailLoginTab(Tab::password);
    EXPECT_FALSE(m.showUsernameRegisterConfirm.get());
    EXPECT_TRUE(m.loginPasswordConfirm.get().empty());
    EXPECT_TRUE(m.errors.get().empty());

    // changeEmail drops the typed code and the verified flag but keeps the address for editing.
    // The issue number stays at 2, so it goes on counting rather than starting over.
    m.email = "ann@example.com";
    m.otp = "123456";
    m.emailVerified = true;
    m.otpIssueNumber = 2;
    m.changeEmail();
    EXPECT_EQ(m.email.get(), "ann@example.com");
    EXPECT_EQ(m.otpIssueNumber.get(), 2);
    EXPECT_TRUE(m.otp.get().empty());
    EXPECT_FALSE(m.emailVerified.get());

    // Going to registration discards the login password while the address is carried along.
    m.loginPassword = "secret-1";
    m.goToRegister();
    EXPECT_EQ(m.step.get(), Step::register_);
    EXPECT_TRUE(m.loginPassword.get().empty());
    EXPECT_EQ(m.email.get(), "ann@example.com");
    m.backToEmailLogin();
    EXPECT_EQ(m.step.get(), Step::emailLogin);

    // A half-finished reset is set up here, so that entering the reset step has to bring the phase
    // back to the address input and drop the old code.
    m.forgotPasswordOTP = "111111";
    m.forgotPasswordPhase = Phase::newPassword;
    m.goToForgotPassword();
    EXPECT_EQ(m.step.get(), Step::forgotPassword);
    EXPECT_EQ(m.forgotPasswordPhase.get(), Phase::emailInput);
    EXPECT_TRUE(m.forgotPasswordOTP.get().empty());
}

TEST(OnboardingFlowModel, FailedLocalChecksPileUpAndPassingOnesEmptyTheList) {
    OnboardingFlowModel m;
    // The passphrase is still empty, yet the warning is what gets reported: it is checked before
    // the passphrase. Each failed call appends its code, hence two equal entries.
    m.createPassphraseNext();
    m.createPassphraseNext();
    EXPECT_EQ(m.errors.get(), (Codes{"passphrase_warning_required", "passphrase_warning_required"}));

    m.acceptPassphraseWarning();
    EXPECT_TRUE(m.errors.get().empty());
    // The default kind wants four digits, so the letter in 12a4 fails it and 1234 passes.
    m.passphrase = "12a4";
    m.createPassphraseNext();
    EXPECT_EQ(m.errors.get(), (Codes{"weak_passphrase"}));
    m.passphrase = "1234";
    m.createPassphraseNext();
    EXPECT_EQ(m.step.get(), Step::confirmPassphrase);
    EXPECT_TRUE(m.errors.get().empty());

    // A nickname of nothing but whitespace is refused, while one with spaces around it passes.
    m.nickname = " \n\t";
    m.saveProfile();
    EXPECT_EQ(m.errors.get(), (Codes{"validation_failed"}));
    m.nickname = " Ann ";
    m.saveProfile();
    EXPECT_EQ(m.step.get(), Step::createPassphrase);
    EXPECT_EQ(m.nickname.get(), " Ann ") << "the nickname stays as typed";

    m.forgotPasswordOTP = "12345";
    m.forgotPasswordVerifyOTP();
    EXPECT_EQ(m.errors.get(), (Codes{"wrong_code"}));
    // Six digits of three UTF-8 bytes each, 18 bytes in all, pass as a six-digit code, so the
    // check must not count bytes or accept ASCII digits alone.
    m.forgotPasswordOTP = "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96"; // full-width
    // Text left in the new password field must be gone when that phase opens.
    m.forgotPasswordNewPassword = "old";
    m.forgotPasswordVerifyOTP();
    EXPECT_EQ(m.forgotPasswordPhase.get(), Phase::newPassword);
    EXPECT_TRUE(m.forgotPasswordNewPassword.get().empty());
    EXPECT_TRUE(m.errors.get().empty());
}

TEST(OnboardingFlowModel, ChoosingAnotherPassphraseKindEmptiesBothInputs) {
    OnboardingFlowModel m;
    m.warningShown = true;
    m.passphrase = "1234";
    m.confirmPassphrase = "1234";
    m.passphraseConfirmed = true;
    m.errors = Codes{"weak_passphrase"};

    m.selectPassphraseOption(PassphraseOption::fourDigit);
    EXPECT_EQ(m.passphrase.get(), "1234") << "the kind already chosen changes nothing";
    EXPECT_EQ(m.errors.get(), (Codes{"weak_passphrase"}));

    // A real change of kind clears both inputs, the confirmed flag and the errors, but the
    // accepted warning holds for the new kind as well.
    m.selectPassphraseOption(PassphraseOption::customAlphanumeric);
    EXPECT_EQ(m.passphraseOption.get(), PassphraseOption::customAlphanumeric);
    EXPECT_TRUE(m.passphrase.get().empty());
    EXPECT_TRUE(m.confirmPassphrase.get().empty());
    EXPECT_FALSE(m.passphraseConfirmed.get());
    EXPECT_TRUE(m.warningShown.get());
    EXPECT_TRUE(m.errors.get().empty());
    m.passphrase = "abc123";
    EXPECT_TRUE(m.passphraseIsValid());
}

TEST(OnboardingFlowModel, TestingEntryPointsPutTheWizardWhereAServerAnswerWould) {
    OnboardingFlowModel m;
    m.errors = Codes{"x"};
    m.markEmailOTPSentForTesting();
    EXPECT_EQ(m.step.get(), Step::emailLogin);
    EXPECT_EQ(m.emailLoginTab.get(), Tab::otp);
    EXPECT_EQ(m.otpIssueNumber.get(), 1);
    EXPECT_TRUE(m.errors.get().empty());
    m.markEmailVerifiedForTesting();
    EXPECT_EQ(m.step.get(), Step::profile);
    EXPECT_TRUE(m.emailVerified.get());
    m.errors = Codes{"x"};
    // Sign-in codes and reset codes share one issue number, so it moves from 1 to 2. Unlike the
    // sign-in helper above, this one leaves the errors alone.
    m.markForgotPasswordOTPSentForTesting();
    EXPECT_EQ(m.forgotPasswordPhase.get(), Phase::otpInput);
    EXPECT_EQ(m.otpIssueNumber.get(), 2);
    EXPECT_EQ(m.errors.get(), Codes{"x"});
    m.markForgotPasswordOTPVerifiedForTesting();
    EXPECT_EQ(m.forgotPasswordPhase.get(), Phase::newPassword);
}

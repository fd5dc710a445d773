/*
 * Moves onboarding between its steps without calling the server. A navigation method clears the
 * errors, resets what must not carry over and sets step last. saveProfile and createPassphraseNext
 * check their input first, and on failure they add an error and leave the step as it is.
 */
#include "app/Onboarding/OnboardingFlowModel.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Onboarding/OnboardingFlowModelBusy.hpp"
#include "app/Onboarding/OnboardingRules.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

void OnboardingFlowModel::fail(std::string code) {
    // Appends, so earlier errors stay in the list until clearErrors empties it.
    errors.modify([&](auto& list) { list.push_back(std::move(code)); });
}

void OnboardingFlowModel::clearErrors() { errors.set(std::vector<std::string>{}); }

void OnboardingFlowModel::offerMerge(const LoginConflict& c) {
    pendingConflict = PendingConflict{c.mergeToken, c.nickname, c.provider};
}

OnboardingFlowModel::Step OnboardingFlowModel::stepAfterSignIn(const ZunoSession& session) {
    // Either sign is enough: with a time of 0 but a seed check present, the account still counts
    // as having an identity and skips creating one.
    const bool hasIdentity = session.identityInitializedAt.get() > 0 || !session.serverSeedCheck.get().empty();
    return hasIdentity ? Step::complete : Step::profile;
}

void OnboardingFlowModel::startSetup() {
    clearErrors();
    step = Step::authChoice;
}

void OnboardingFlowModel::chooseEmail() {
    clearErrors();
    step = Step::emailLogin;
}

void OnboardingFlowModel::chooseEmailLogin() {
    clearErrors();
    emailLoginTab = EmailLoginTab::password;
    step = Step::emailLogin;
}

void OnboardingFlowModel::switchEmailLoginTab(EmailLoginTab tab) {
    clearErrors();
    emailLoginTab = tab;
    // The password typed so far stays; only its confirmation and the register prompt are dropped.
    showUsernameRegisterConfirm = false;
    loginPasswordConfirm = "";
}

void OnboardingFlowModel::goToRegister() {
    clearErrors();
    // Keeps a password typed for signing in from turning up in the registration form.
    loginPassword = "";
    loginPasswordConfirm = "";
    step = Step::register_;
}

void OnboardingFlowModel::backToEmailLogin() {
    clearErrors();
    step = Step::emailLogin;
}

void OnboardingFlowModel::goToForgotPassword() {
    clearErrors();
    // An earlier reset may have been left half done, so its phase, code and passwords are cleared
    // before the step shows.
    forgotPasswordPhase = ForgotPasswordPhase::emailInput;
    forgotPasswordOTP = "";
    forgotPasswordNewPassword = "";
    forgotPasswordConfirm = "";
    step = Step::forgotPassword;
}

void OnboardingFlowModel::changeEmail() {
    clearErrors();
    // The code and the verified mark belong to the old address.
    otp = "";
    emailVerified = false;
    step = Step::emailLogin;
}

void OnboardingFlowModel::clearPendingConflict() { pendingConflict = std::nullopt; }

void OnboardingFlowModel::saveProfile() {
    if (unicode::isBlank(nickname.get())) {
        fail("validation_failed");
        return;
    }
    clearErrors();
    step = Step::createPassphrase;
}

void OnboardingFlowModel::selectPassphraseOption(PassphraseOption option) {
    // Without this, picking the current option again would wipe a passphrase already typed.
    if (option == passphraseOption.get()) return;
    clearErrors();
    passphraseOption = option;
    passphrase = "";
    confirmPassphrase = "";
    passphraseConfirmed = false;
}

bool OnboardingFlowModel::passphraseIsValid() const { return passphraseOption.get().accepts(passphrase.get()); }

void OnboardingFlowModel::acceptPassphraseWarning() {
    clearErrors();
    warningShown = true;
}

void OnboardingFlowModel::createPassphraseNext() {
    // The warning comes before the strength check, so a weak passphrase is not reported until the
    // warning is accepted.
    if (!warningShown.get()) {
        fail("passphrase_warning_required");
        return;
    }
    if (!passphraseIsValid()) {
        fail("weak_passphrase");
        return;
    }
    clearErrors();
    step = Step::confirmPassphrase;
}

} // namespace zuno

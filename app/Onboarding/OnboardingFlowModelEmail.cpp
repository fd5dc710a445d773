/*
 * Runs the wizard's e-mail code, password, user-name and password-reset actions. The server
 * actions share one order: hold the model, check the input, open the busy section, copy the fields
 * to send, await the session call through `attempt`, then report a code or move the wizard on.
 * Input is checked before the busy section opens, so a refused input never raises the busy flag.
 * The small functions at the top turn a caught exception into the code that the screen looks up.
 * The sign-up and code sign-in paths ask `stepAfterSignIn` for the next step once the session call
 * has succeeded.
 */
#include <exception>

#include "app/App/ZunoSession.hpp"
#include "app/Onboarding/OnboardingFlowModel.hpp"
#include "app/Onboarding/OnboardingFlowModelBusy.hpp"
#include "app/Onboarding/OnboardingRules.hpp"
#include "core/Messaging/ZunoError.hpp"

namespace zuno {

namespace {

// Runs the session call and hands back what it threw, if anything.
template <class Op>
Task<std::exception_ptr> attempt(Op op) {
    // C++ forbids `co_await` inside a catch handler, so the exception becomes a value and callers
    // go on in ordinary code. `op` lives in this frame, and what its lambda captured by reference
    // lives in the caller's frame, which stays suspended until this task ends.
    try {
        co_await op();
    } catch (...) {
        co_return std::current_exception();
    }
    co_return nullptr;
}

// Matches part of the kind, so a longer kind that contains the text counts too. An error that is
// not a server answer gives false.
bool serverKindContains(const ZunoError& e, std::string_view text) {
    auto* s = e.as<ZunoError::Server>();
    return s && s->kind.find(text) != std::string::npos;
}

// Gives 0 for an error that is not a server answer, which matches none of the codes compared here
// (404, 409, 422).
std::int64_t serverCode(const ZunoError& e) {
    auto* s = e.as<ZunoError::Server>();
    return s ? s->code : 0;
}

// The code of a failed password login; none for the 404 answer, which offers registration.
std::optional<std::string> passwordLoginFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ZunoError& e) {
        if (e.is<ZunoError::Network>()) return "network_error";
        // Tested before the 404 line, so an answer that names a locked account never leads to the
        // offer to register.
        if (serverKindContains(e, "account_locked")) return "account_locked";
        if (e.is<ZunoError::Server>() && serverCode(e) == 404) return std::nullopt;
        return "login_failed";
    } catch (...) {
        // An exception of another type than ZunoError is reported as a network problem here, while
        // the two register functions below report it as `register_failed`.
        return "network_error";
    }
}

std::string usernameRegisterFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ZunoError& e) {
        if (serverCode(e) == 409) return "username_taken";
        if (serverCode(e) == 422) return "invalid_username";
        return "register_failed";
    } catch (...) {
        return "register_failed";
    }
}

std::string emailRegisterFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ZunoError& e) {
        return serverKindContains(e, "email_already_registered") ? "email_already_registered" : "register_failed";
    } catch (...) {
        return "register_failed";
    }
}

} // namespace

// Success leaves `errors` as it was; older codes go only when the caller opens its busy section.
bool OnboardingFlowModel::validateEmailBeforeSendingOTP() {
    if (onboarding::looksLikeEmail(email.get())) return true;
    fail("invalid_email");
    return false;
}

// Checks the form alone, six digits; whether the code is the right one is decided by the session
// call in `verifyOtp`.
bool OnboardingFlowModel::validateOTPBeforeVerifying() {
    if (onboarding::isNumberCode(otp.get(), 6)) return true;
    fail("wrong_code");
    return false;
}

bool OnboardingFlowModel::validateRegisterPassword() {
    auto error = onboarding::newPasswordError(loginPassword.get(), loginPasswordConfirm.get());
    if (!error) return true;
    fail(*error);
    return false;
}

Task<void> OnboardingFlowModel::sendOtp(std::shared_ptr<ZunoSession> session) {
    // Declared before the busy section on purpose: locals are destroyed in reverse order, so the
    // guard lowers `isBusy` while this pointer still keeps the model alive.
    auto self = shared_from_this();
    if (!validateEmailBeforeSendingOTP()) co_return;
    BusySection busy(*this);
    // A copy, because the user can edit the field while the request is under way.
    const auto address = email.get();
    auto failure = co_await attempt([&] { return session->requestEmailOTP(address); });
    if (failure) {
        fail("otp_send_failed");
        co_return;
    }
    // Reached only after a successful request, so a failed resend keeps the step, the tab and the
    // code already typed.
    emailVerified = false;
    // Goes up by one for a sent mail, say from 1 to 2 on a resend, which is a visible change even
    // when step and tab stay the same.
    otpIssueNumber = otpIssueNumber.get() + 1;
    otp = "";
    step = Step::emailLogin;
    emailLoginTab = EmailLoginTab::otp;
}

Task<void> OnboardingFlowModel::verifyOtp(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    if (!validateOTPBeforeVerifying()) co_return;
    BusySection busy(*this);
    const auto context = ZunoSession::currentDeviceContext();
    const auto address = email.get();
    const auto code = otp.get();
    auto failure = co_await attempt([&] { return session->login(address, code, context); });
    if (failure) {
        fail("otp_verify_failed");
        co_return;
    }
    emailVerified = true;
    // Must follow the login, since the choice is read from the session that has just signed in.
    step = stepAfterSignIn(*session);
}

Task<void> OnboardingFlowModel::registerWithEmail(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    // The second check runs only when the first passes, so one attempt reports either the e-mail
    // or the password problem, not both.
    if (!validateEmailBeforeSendingOTP() || !validateRegisterPassword()) co_return;
    BusySection busy(*this);
    const auto address = email.get();
    const auto password = loginPassword.get();
    auto failure = co_await attempt([&] { return session->registerWithEmail(address, password); });
    if (failure) {
        fail(emailRegisterFailure(failure));
        co_return;
    }
    step = stepAfterSignIn(*session);
}

Task<void> OnboardingFlowModel::loginWithPassword(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    const auto credential = onboarding::normalizedCredential(usernameInput.get());
    // Tests the normalized text, which is also what gets sent, so input that normalizes to nothing
    // is refused here.
    if (credential.empty()) {
        fail("credential_empty");
        co_return;
    }
    if (loginPassword.get().empty()) {
        fail("password_empty");
        co_return;
    }
    BusySection busy(*this);
    const auto password = loginPassword.get();
    // Filled by the lambda below, because `attempt` hands back only the exception. With no failure
    // the assignment has run, so the optional holds a value when it is read.
    std::optional<LoginResult> result;
    auto failure = co_await attempt([&]() -> Task<void> { result = co_await session->loginWithPassword(credential, password); });
    if (!failure) {
        // Signed in nobody: the account of this e-mail is another one, which the user may merge.
        if (auto* c = result->as<LoginResult::Conflict>()) {
            offerMerge(*c);
            co_return;
        }
        step = Step::complete;
        co_return;
    }
    if (auto code = passwordLoginFailure(failure)) {
        fail(*code);
        co_return;
    }
    // The 404 case: no code is reported and the confirmation opens instead. The user name and
    // password stay in their fields for `registerWithUsername`; only the repeated password must be
    // typed anew.
    loginPasswordConfirm = "";
    showUsernameRegisterConfirm = true;
}

Task<void> OnboardingFlowModel::registerWithUsername(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    const auto name = onboarding::normalizedCredential(usernameInput.get());
    if (!onboarding::sameText(loginPassword.get(), loginPasswordConfirm.get())) {
        fail("password_mismatch");
        co_return;
    }
    BusySection busy(*this);
    const auto password = loginPassword.get();
    auto failure = co_await attempt([&] { return session->registerWithUsername(name, password); });
    if (failure) {
        fail(usernameRegisterFailure(failure));
        co_return;
    }
    // Lowered on success only, so after a failure such as `username_taken` the confirmation stays
    // open for another try.
    showUsernameRegisterConfirm = false;
    step = stepAfterSignIn(*session);
}

void OnboardingFlowModel::cancelUsernameRegister() {
    showUsernameRegisterConfirm = false;
    loginPasswordConfirm = "";
    clearErrors();
}

Task<void> OnboardingFlowModel::forgotPasswordSendOTP(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    if (!validateEmailBeforeSendingOTP()) co_return;
    BusySection busy(*this);
    const auto address = email.get();
    auto failure = co_await attempt([&] { return session->requestEmailOTP(address); });
    // The code entry follows whether or not a mail went out; only a sent mail counts.
    forgotPasswordPhase = ForgotPasswordPhase::otpInput;
    if (!failure) otpIssueNumber = otpIssueNumber.get() + 1;
    // Emptied after a failed request too, unlike `sendOtp`, which then keeps the typed code.
    forgotPasswordOTP = "";
}

// Asks no server: six digits are enough to reach the new-password phase. The code travels with the
// password in `forgotPasswordSubmit`, so a well-formed but wrong one shows up only there, as
// `reset_failed`.
void OnboardingFlowModel::forgotPasswordVerifyOTP() {
    if (!onboarding::isNumberCode(forgotPasswordOTP.get(), 6)) {
        fail("wrong_code");
        return;
    }
    clearErrors();
    forgotPasswordPhase = ForgotPasswordPhase::newPassword;
    forgotPasswordNewPassword = "";
    forgotPasswordConfirm = "";
}

Task<void> OnboardingFlowModel::forgotPasswordSubmit(std::shared_ptr<ZunoSession> session) {
    auto self = shared_from_this();
    if (auto error = onboarding::newPasswordError(forgotPasswordNewPassword.get(), forgotPasswordConfirm.get())) {
        fail(*error);
        co_return;
    }
    BusySection busy(*this);
    const auto address = email.get();
    const auto code = forgotPasswordOTP.get();
    const auto password = forgotPasswordNewPassword.get();
    auto failure = co_await attempt([&] { return session->resetPassword(address, code, password); });
    if (failure) {
        fail("reset_failed");
        co_return;
    }
    // A reset signs nobody in; the user goes back to the login step. Phase and fields are put back
    // to their start, so no code or password from this round is left in them.
    step = Step::emailLogin;
    forgotPasswordPhase = ForgotPasswordPhase::emailInput;
    forgotPasswordOTP = "";
    forgotPasswordNewPassword = "";
    forgotPasswordConfirm = "";
}

// Leaves the model as a successful `sendOtp` does, without a session; the two must change
// together.
void OnboardingFlowModel::markEmailOTPSentForTesting() {
    clearErrors();
    emailVerified = false;
    otpIssueNumber = otpIssueNumber.get() + 1;
    otp = "";
    step = Step::emailLogin;
    emailLoginTab = EmailLoginTab::otp;
}

// Goes to the profile step directly, as there is no session to ask for the next one.
void OnboardingFlowModel::markEmailVerifiedForTesting() {
    clearErrors();
    emailVerified = true;
    step = Step::profile;
}

void OnboardingFlowModel::markForgotPasswordOTPSentForTesting() {
    forgotPasswordPhase = ForgotPasswordPhase::otpInput;
    otpIssueNumber = otpIssueNumber.get() + 1;
    forgotPasswordOTP = "";
}

// Moves the phase only; unlike `forgotPasswordVerifyOTP` it checks no code and empties no field.
void OnboardingFlowModel::markForgotPasswordOTPVerifiedForTesting() {
    forgotPasswordPhase = ForgotPasswordPhase::newPassword;
}

} // namespace zuno

#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Onboarding/PassphraseOption.hpp"
#include "core/Auth/LoginResult.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

class AppleSignInManager;
class GoogleSignInManager;
class ZunoSession;

// The state and rules of the sign-up and sign-in wizard: the step on screen, what the user
// typed, progress flags, the busy flag and the error codes of the last failure. Main executor
// only; persists nothing. Actions that reach the server take the session, never throw, and
// report every failure as a snake_case code in `errors`; a running action keeps the model alive.
class OnboardingFlowModel : public ObservableObject, public std::enable_shared_from_this<OnboardingFlowModel> {
public:
    enum class Step {
        intro,
        authChoice,
        emailLogin,
        register_,
        forgotPassword,
        profile,
        createPassphrase,
        confirmPassphrase,
        complete,
    };
    enum class EmailLoginTab { password, otp };
    enum class ForgotPasswordPhase { emailInput, otpInput, newPassword };
    using PassphraseOption = zuno::PassphraseOption;

    // A sign-in that met an existing account; the merge token links the new method to it.
    struct PendingConflict {
        std::string mergeToken;
        std::string nickname;
        std::string provider;
        bool operator==(const PendingConflict&) const = default;
    };

    OnboardingFlowModel() = default;

    Published<Step> step{this, Step::intro};
    Published<bool> warningShown{this, false};
    Published<bool> emailVerified{this, false};
    Published<bool> passphraseConfirmed{this, false};
    Published<bool> localSeedInitialized{this, false};
    Published<int> otpIssueNumber{this, 0};
    Published<bool> isBusy{this, false};
    Published<std::vector<std::string>> errors{this};
    Published<std::string> email{this};
    Published<std::string> usernameInput{this};
    Published<std::string> otp{this};
    Published<std::string> nickname{this};
    Published<std::string> passphrase{this};
    Published<std::string> confirmPassphrase{this};
    Published<PassphraseOption> passphraseOption{this, PassphraseOption::fourDigit};
    Published<std::string> loginPassword{this};
    Published<std::string> loginPasswordConfirm{this};
    Published<bool> showUsernameRegisterConfirm{this, false};
    Published<EmailLoginTab> emailLoginTab{this, EmailLoginTab::password};
    Published<ForgotPasswordPhase> forgotPasswordPhase{this, ForgotPasswordPhase::emailInput};
    Published<std::string> forgotPasswordOTP{this};
    Published<std::string> forgotPasswordNewPassword{this};
    Published<std::string> forgotPasswordConfirm{this};
    Published<std::optional<PendingConflict>> pendingConflict{this};

    // Navigation (each empties `errors` first).
    void startSetup();
    void chooseEmail();
    void chooseEmailLogin();
    void switchEmailLoginTab(EmailLoginTab tab);
    void goToRegister();
    void backToEmailLogin();
    void goToForgotPassword();
    void changeEmail();

    // E-mail code, password and user-name flows.
    Task<void> sendOtp(std::shared_ptr<ZunoSession> session);
    Task<void> verifyOtp(std::shared_ptr<ZunoSession> session);
    Task<void> registerWithEmail(std::shared_ptr<ZunoSession> session);
    Task<void> loginWithPassword(std::shared_ptr<ZunoSession> session);
    Task<void> registerWithUsername(std::shared_ptr<ZunoSession> session);
    void cancelUsernameRegister();
    Task<void> forgotPasswordSendOTP(std::shared_ptr<ZunoSession> session);
    void forgotPasswordVerifyOTP();
    Task<void> forgotPasswordSubmit(std::shared_ptr<ZunoSession> session);
    bool validateEmailBeforeSendingOTP();
    bool validateOTPBeforeVerifying();
    bool validateRegisterPassword();
    void markEmailOTPSentForTesting();
    void markEmailVerifiedForTesting();
    void markForgotPasswordOTPSentForTesting();
    void markForgotPasswordOTPVerifiedForTesting();

    // Outside identity providers and account merge.
    Task<void> loginWithApple(std::shared_ptr<ZunoSession> session, std::shared_ptr<AppleSignInManager> appleManager);
    Task<void> loginWithGoogle(std::shared_ptr<ZunoSession> session, std::shared_ptr<GoogleSignInManager> googleManager);
    Task<void> confirmMerge(std::shared_ptr<ZunoSession> session);
    Task<void> cancelMerge(std::shared_ptr<ZunoSession> session);
    void clearPendingConflict();

    // Profile, passphrase and identity setup.
    void saveProfile();
    void selectPassphraseOption(PassphraseOption option);
    bool passphraseIsValid() const;
    void acceptPassphraseWarning();
    void createPassphraseNext();
    Task<void> confirmPassphraseNext(std::shared_ptr<ZunoSession> session);

private:
    // Empties `errors` and raises the busy flag; the flag falls when the guard goes.
    class BusySection;
    void fail(std::string code);
    void clearErrors();
    // Shows the account-conflict sheet for a sign-in that met an existing account.
    void offerMerge(const LoginConflict& conflict);
    // Where a sign-in that has just succeeded leads: an account that already has an identity
    // never sets up another, it finishes and the session check routes it to unlock.
    static Step stepAfterSignIn(const ZunoSession& session);
    // Keeps the nickname given at sign-up on the server, where others read it.
    Task<void> saveNickname(ZunoSession& session);
};

} // namespace zuno

#include <gtest/gtest.h>

#include "app/Onboarding/AppleSignInManager.hpp"
#include "app/Onboarding/GoogleSignInManager.hpp"
#include "app/Onboarding/UnlockIdentityModel.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "platform/foundation/FormEncoding.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "tests/app/Onboarding/OnboardingFixture.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno::test {
namespace {

using Step = OnboardingFlowModel::Step;
using Tab = OnboardingFlowModel::EmailLoginTab;
using Phase = OnboardingFlowModel::ForgotPasswordPhase;
using Codes = std::vector<std::string>;

FakeReply refusedWithKind(std::int32_t status, const std::string& kind) {
    return FakeReply::text(status, "{\"kind\":\"" + kind + "\"}");
}

class OnboardingFlowTest : public OnboardingTest {
protected:
    // The e-mail code road up to the profile step.
    void signInByCode(const std::string& address) {
        model->startSetup();
        model->chooseEmailLogin();
        model->switchEmailLoginTab(Tab::otp);
        model->email = address;
        run(model->sendOtp(session));
        model->otp = codeFor(address);
        run(model->verifyOtp(session));
    }

    // The profile and passphrase steps with a passphrase of the default kind.
    void setUpIdentity(const std::string& passphrase) {
        model->nickname = "Ann";
        model->saveProfile();
        model->passphrase = passphrase;
        model->acceptPassphraseWarning();
        model->createPassphraseNext();
        model->confirmPassphrase = passphrase;
        run(model->confirmPassphraseNext(session));
    }
};

TEST_F(OnboardingFlowTest, EmailCodeSignUpSetsUpTheIdentityOnDeviceAndServer) {
    signInByCode("new@example.org");
    EXPECT_EQ(model->otpIssueNumber.get(), 1);
    EXPECT_EQ(model->step.get(), Step::profile);
    EXPECT_TRUE(model->emailVerified.get());
    const auto uid = session->currentUserID.get();
    ASSERT_GT(uid, 0);
    EXPECT_TRUE(session->tokens.get());

    setUpIdentity("2580");
    EXPECT_EQ(errors(), Codes{});
    EXPECT_EQ(model->step.get(), Step::complete);
    EXPECT_TRUE(model->passphraseConfirmed.get());
    EXPECT_TRUE(model->localSeedInitialized.get());
    EXPECT_FALSE(model->isBusy.get());

    const auto seed = runTask(E2ECrypto::deriveSeed("2580", uid));
    const auto pair = E2ECrypto::deriveIdentityKeyPair(seed);
    const auto account = *accounts->user(uid);
    EXPECT_EQ(IdentityKeychain::loadPrivateKey(uid), pair.priv);
    EXPECT_EQ(account.publicKey, pair.pub);
    EXPECT_EQ(account.seedCheck, E2ECrypto::seedCheck(seed));
    EXPECT_EQ(IdentityKeychain::loadSeedCheck(uid), account.seedCheck);
    EXPECT_EQ(session->serverSeedCheck.get(), account.seedCheck);
    EXPECT_GT(session->identityInitializedAt.get(), 0);
    EXPECT_EQ(UserDefaults::standard().number(ZunoSession::identityInitKey), session->identityInitializedAt.get());
}

TEST_F(OnboardingFlowTest, NoSecretOfTheSignUpReachesTheLog) {
    LogCapture log;
    signInByCode("quiet@example.org");
    const auto code = model->otp.get();
    const auto tokens = *session->tokens.get();
    model->nickname = "Quiet";
    model->saveProfile();
    model->selectPassphraseOption(PassphraseOption::customAlphanumeric);
    model->passphrase = "Qz7Wv9Kp";
    model->acceptPassphraseWarning();
    model->createPassphraseNext();
    model->confirmPassphrase = "Qz7Wv9Kp";
    run(model->confirmPassphraseNext(session));
    ASSERT_EQ(model->step.get(), Step::complete);

    // And a provider sign-in, whose ID token and the code it came from stay out too.
    auto google = std::make_shared<GoogleSignInManager>();
    std::string providerURL;
    browser->user = [&](std::string url) -> Task<std::string> {
        providerURL = co_await this->google.completeInBrowser(url, "quiet2@example.org", "Q");
        co_return providerURL;
    };
    auto second = std::make_shared<OnboardingFlowModel>();
    run(second->loginWithGoogle(session, google));
    ASSERT_EQ(second->step.get(), Step::profile);
    const auto providerCode = *form::value(*form::decode(providerURL.substr(providerURL.find('?') + 1)), "code");

    ASSERT_FALSE(log.lines().empty());
    for (const auto& secret : {code, tokens.access, tokens.refresh, std::string("Qz7Wv9Kp"), providerCode,
                               session->tokens.get()->access})
        EXPECT_FALSE(log.contains(secret)) << "a secret of " << secret.size() << " bytes was logged";
}

TEST_F(OnboardingFlowTest, CodeFailuresKeepTheWizardOnTheCodeStep) {
    model->email = "nodot@example";
    run(model->sendOtp(session));
    run(model->sendOtp(session));
    EXPECT_EQ(errors(), (Codes{"invalid_email", "invalid_email"}));
    EXPECT_EQ(accounts->callCount("user.request_email_otp"), 0);

    model->email = "code@example.org";
    run(model->sendOtp(session));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_EQ(model->emailLoginTab.get(), Tab::otp);

    model->otp = "12345";
    run(model->verifyOtp(session));
    EXPECT_EQ(errors(), Codes{"wrong_code"});
    EXPECT_EQ(accounts->callCount("user.verify_email_otp"), 0);

    model->otp = "000000"; // never a code the server sends
    run(model->verifyOtp(session));
    EXPECT_EQ(errors(), Codes{"otp_verify_failed"});
    EXPECT_EQ(model->otp.get(), "000000");

    // The right code once it has expired.
    run(model->sendOtp(session));
    EXPECT_EQ(model->otpIssueNumber.get(), 2);
    accounts->expireCode("code@example.org");
    model->otp = codeFor("code@example.org");
    run(model->verifyOtp(session));
    EXPECT_EQ(errors(), Codes{"otp_verify_failed"});
    EXPECT_EQ(model->step.get(), Step::emailLogin);
    EXPECT_FALSE(session->tokens.get());
    EXPECT_FALSE(model->isBusy.get());
}

TEST_F(OnboardingFlowTest, PasswordLoginOutcomes) {
    const auto uid = addAccount("pw@example.org");
    struct Case {
        const char* credential;
        const char* password;
        Codes errors;
        bool offer;
    };
    const Case cases[] = {
        {"   ", "x", {"credential_empty"}, false},
        {"pw@example.org", "", {"password_empty"}, false},
        {"pw@example.org", "wrong", {"login_failed"}, false},
        {"nobody", "x", {}, true}, // an unknown name offers its registration
    };
    for (const auto& c : cases) {
        auto m = std::make_shared<OnboardingFlowModel>();
        m->usernameInput = c.credential;
        m->loginPassword = c.password;
        m->loginPasswordConfirm = "left over";
        run(m->loginWithPassword(session));
        EXPECT_EQ(m->errors.get(), c.errors) << c.credential;
        EXPECT_EQ(m->showUsernameRegisterConfirm.get(), c.offer) << c.credential;
        EXPECT_EQ(m->loginPasswordConfirm.get().empty(), c.offer) << c.credential;
        EXPECT_NE(m->step.get(), Step::complete) << c.credential;
    }

    // Spaces, capitals and a line break are not part of the credential; no length rule applies.
    model->usernameInput = "  PW@Example.ORG\n";
    model->loginPassword = "pw-pw@example.org";
    run(model->loginWithPassword(session));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_EQ(model->step.get(), Step::complete);
    EXPECT_EQ(session->currentUserID.get(), uid);

    server.handle("user", "login_password", [](const FakeRequest&) { return refusedWithKind(404, "user.account_locked"); });
    auto locked = std::make_shared<OnboardingFlowModel>();
    locked->usernameInput = "pw@example.org";
    locked->loginPassword = "x";
    run(locked->loginWithPassword(session));
    EXPECT_EQ(locked->errors.get(), Codes{"account_locked"});
    EXPECT_FALSE(locked->showUsernameRegisterConfirm.get());
}

TEST_F(OnboardingFlowTest, PasswordLoginWithoutNetworkIsANetworkError) {
    auto transport = std::make_shared<SwitchableTransport>(server.rpcURL());
    transport->offline = true;
    auto offline = makeSession(transport);
    model->usernameInput = "pw@example.org";
    model->loginPassword = "x";
    run(model->loginWithPassword(offline));
    EXPECT_EQ(errors(), Codes{"network_error"});
}

TEST_F(OnboardingFlowTest, UserNameRegistrationAfterTheOffer) {
    model->usernameInput = " Carol ";
    model->loginPassword = "pw-carol";
    run(model->loginWithPassword(session));
    ASSERT_TRUE(model->showUsernameRegisterConfirm.get());

    model->loginPasswordConfirm = "pw-other";
    run(model->registerWithUsername(session));
    EXPECT_EQ(errors(), Codes{"password_mismatch"});

    // Someone else took the name meanwhile.
    const auto other = addAccount("other@example.org");
    {
        std::lock_guard lock(accounts->mutex);
        accounts->users[other].username = "carol";
    }
    model->loginPasswordConfirm = "pw-carol";
    run(model->registerWithUsername(session));
    EXPECT_EQ(errors(), Codes{"username_taken"});
    EXPECT_TRUE(model->showUsernameRegisterConfirm.get()) << "the offer stays open";

    model->usernameInput = "carol_2";
    run(model->registerWithUsername(session));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_FALSE(model->showUsernameRegisterConfirm.get());
    EXPECT_EQ(model->step.get(), Step::profile);
    EXPECT_EQ(accounts->user(session->currentUserID.get())->username, "carol_2");

    auto bad = std::make_shared<OnboardingFlowModel>();
    bad->usernameInput = "9lives";
    bad->loginPassword = "pw-9";
    bad->loginPasswordConfirm = "pw-9";
    run(bad->registerWithUsername(session));
    EXPECT_EQ(bad->errors.get(), Codes{"invalid_username"});
}

TEST_F(OnboardingFlowTest, EmailRegistrationChecksAndServerAnswers) {
    model->email = "bad";
    model->loginPassword = "short";
    run(model->registerWithEmail(session));
    EXPECT_EQ(errors(), Codes{"invalid_email"}) << "the password rules run only once the address passes";

    model->email = "reg@example.org";
    model->loginPassword = "long-enough";
    model->loginPasswordConfirm = "long-enough";
    run(model->registerWithEmail(session));
    EXPECT_EQ(model->step.get(), Step::profile);

    auto again = std::make_shared<OnboardingFlowModel>();
    again->email = "reg@example.org";
    again->loginPassword = "long-enough";
    again->loginPasswordConfirm = "long-enough";
    run(again->registerWithEmail(session));
    EXPECT_EQ(again->errors.get(), Codes{"register_failed"});
    server.handle("user", "register_email",
                  [](const FakeRequest&) { return refusedWithKind(409, "user.email_already_registered"); });
    run(again->registerWithEmail(session));
    EXPECT_EQ(again->errors.get(), Codes{"email_already_registered"});
}

TEST_F(OnboardingFlowTest, PasswordResetByCode) {
    addAccount("reset@example.org");
    model->goToForgotPassword();
    model->email = "reset@example.org";
    run(model->forgotPasswordSendOTP(session));
    EXPECT_EQ(model->forgotPasswordPhase.get(), Phase::otpInput);
    EXPECT_EQ(model->otpIssueNumber.get(), 1);

    model->forgotPasswordOTP = "000000";
    model->forgotPasswordVerifyOTP(); // only the form is checked here
    model->forgotPasswordNewPassword = "new-password";
    model->forgotPasswordConfirm = "new-password";
    run(model->forgotPasswordSubmit(session));
    EXPECT_EQ(errors(), Codes{"reset_failed"});
    EXPECT_EQ(model->forgotPasswordPhase.get(), Phase::newPassword);

    model->forgotPasswordOTP = codeFor("reset@example.org");
    run(model->forgotPasswordSubmit(session));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_EQ(model->step.get(), Step::emailLogin);
    EXPECT_EQ(model->forgotPasswordPhase.get(), Phase::emailInput);
    EXPECT_TRUE(model->forgotPasswordOTP.get().empty());
    EXPECT_FALSE(session->tokens.get()) << "a reset does not sign in";

    model->usernameInput = "reset@example.org";
    model->loginPassword = "new-password";
    run(model->loginWithPassword(session));
    EXPECT_EQ(model->step.get(), Step::complete);
}

TEST_F(OnboardingFlowTest, ResetCodeMailThatFailsStillShowsTheCodeEntry) {
    auto transport = std::make_shared<SwitchableTransport>(server.rpcURL());
    transport->offline = true;
    auto offline = makeSession(transport);
    model->goToForgotPassword();
    model->email = "reset@example.org";
    run(model->forgotPasswordSendOTP(offline));
    EXPECT_EQ(model->forgotPasswordPhase.get(), Phase::otpInput);
    EXPECT_EQ(model->otpIssueNumber.get(), 0);
    EXPECT_EQ(errors(), Codes{});
}

TEST_F(OnboardingFlowTest, IdentitySetupFailuresLeaveNothingOnTheDevice) {
    model->step = Step::confirmPassphrase;
    model->passphrase = "1234";
    model->confirmPassphrase = "1234";
    run(model->confirmPassphraseNext(session));
    EXPECT_EQ(errors(), Codes{"session_missing"});
    EXPECT_EQ(model->step.get(), Step::confirmPassphrase);

    model->confirmPassphrase = "1235";
    model->passphraseOption = PassphraseOption::sixDigit;
    model->warningShown = true;
    run(model->confirmPassphraseNext(session));
    EXPECT_EQ(errors(), (Codes{"session_missing", "passphrase_mismatch"}));
    EXPECT_EQ(model->step.get(), Step::createPassphrase);
    EXPECT_TRUE(model->passphrase.get().empty());
    EXPECT_EQ(model->passphraseOption.get(), PassphraseOption::sixDigit);
    EXPECT_TRUE(model->warningShown.get());

    // The server refuses the identity: no key is written on the device.
    model = std::make_shared<OnboardingFlowModel>();
    signInByCode("refused@example.org");
    const auto uid = session->currentUserID.get();
    server.handle("identity", "init", [](const FakeRequest&) { return FakeReply::status(500); });
    setUpIdentity("9999");
    EXPECT_EQ(errors(), Codes{"identity_init_failed"});
    EXPECT_EQ(model->step.get(), Step::confirmPassphrase);
    EXPECT_FALSE(model->localSeedInitialized.get());
    EXPECT_FALSE(IdentityKeychain::hasPrivateKey(uid));
    EXPECT_EQ(session->identityInitializedAt.get(), 0);
}

TEST_F(OnboardingFlowTest, AnAccountWithAnIdentityUnlocksOnANewDevice) {
    signInByCode("ann@example.org");
    setUpIdentity("4321");
    const auto uid = session->currentUserID.get();
    const auto serverCheck = accounts->user(uid)->seedCheck;

    // A new device: no key, a new session and a new wizard.
    IdentityKeychain::deletePrivateKey(uid);
    session->logout();
    session = makeSession();
    model = std::make_shared<OnboardingFlowModel>();
    signInByCode("ann@example.org");
    EXPECT_EQ(model->step.get(), Step::complete) << "no second identity is set up";
    EXPECT_GT(session->identityInitializedAt.get(), 0);
    EXPECT_FALSE(IdentityKeychain::hasPrivateKey(uid));

    // Even a wizard sent through the identity steps does not replace it.
    model->step = Step::confirmPassphrase;
    model->passphrase = "0000";
    model->confirmPassphrase = "0000";
    run(model->confirmPassphraseNext(session));
    EXPECT_EQ(model->step.get(), Step::complete);
    EXPECT_EQ(accounts->callCount("identity.init"), 1);
    EXPECT_EQ(accounts->user(uid)->seedCheck, serverCheck);
    EXPECT_FALSE(IdentityKeychain::hasPrivateKey(uid));

    auto unlock = std::make_shared<UnlockIdentityModel>();
    unlock->passphrase = "1111";
    run(unlock->unlock(session));
    EXPECT_EQ(unlock->errorMessage.get(), std::optional<std::string>("wrong_passphrase"));
    EXPECT_TRUE(unlock->passphrase.get().empty());
    EXPECT_FALSE(unlock->unlockSucceeded.get());
    EXPECT_FALSE(unlock->isUnlocking.get());
    EXPECT_FALSE(IdentityKeychain::hasPrivateKey(uid));

    unlock->passphrase = "4321";
    run(unlock->unlock(session));
    EXPECT_TRUE(unlock->unlockSucceeded.get());
    EXPECT_EQ(unlock->errorMessage.get(), std::nullopt);
    const auto seed = runTask(E2ECrypto::deriveSeed("4321", uid));
    EXPECT_EQ(E2ECrypto::seedCheck(seed), serverCheck) << "the key on the device matches the server's seed check";
    EXPECT_EQ(IdentityKeychain::loadPrivateKey(uid), E2ECrypto::deriveIdentityKeyPair(seed).priv);
}

TEST_F(OnboardingFlowTest, ProviderSignInThroughTheTestProvider) {
    auto googleManager = std::make_shared<GoogleSignInManager>();
    auto appleManager = std::make_shared<AppleSignInManager>();
    model->startSetup();

    browserSignsInAs("gina@example.org", "Gina", /*approve=*/false);
    run(model->loginWithGoogle(session, googleManager));
    EXPECT_EQ(errors(), Codes{}) << "declining at the provider is no error";
    EXPECT_EQ(model->step.get(), Step::authChoice);
    EXPECT_FALSE(model->isBusy.get());

    browser->user = nullptr; // the user closes the sign-in window
    run(model->loginWithApple(session, appleManager));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_EQ(model->step.get(), Step::authChoice);

    browserSignsInAs("gina@example.org", "Gina");
    run(model->loginWithGoogle(session, googleManager));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_EQ(model->step.get(), Step::profile);
    const auto uid = session->currentUserID.get();
    ASSERT_GT(uid, 0);
    EXPECT_EQ(accounts->user(uid)->nickname, "Gina");
    EXPECT_EQ(accounts->user(uid)->socialProviders, std::set<std::string>{"google"});

    // The address the browser was shown asks for a code with PKCE and a state.
    ASSERT_FALSE(browser->opened.empty());
    const auto& url = browser->opened.back();
    EXPECT_TRUE(url.starts_with(google.authorizationEndpoint() + "?response_type=code&client_id=zunora-test-google&"));
    EXPECT_NE(url.find("&code_challenge_method=S256"), std::string::npos);
    EXPECT_NE(url.find("&state=" + browser->states.back() + "&"), std::string::npos);

    auto apple2 = std::make_shared<OnboardingFlowModel>();
    browserSignsInAs("abe@example.org", "Abe");
    run(apple2->loginWithApple(session, appleManager));
    EXPECT_EQ(apple2->step.get(), Step::profile);
    EXPECT_EQ(accounts->user(session->currentUserID.get())->socialProviders, std::set<std::string>{"apple"});
}

TEST_F(OnboardingFlowTest, UnconfiguredOrWindowlessProvidersFail) {
    model->startSetup();
    {
        ScopedEnvironment noClient("ZUNO_GOOGLE_CLIENT_ID", "");
        auto manager = std::make_shared<GoogleSignInManager>();
        run(model->loginWithGoogle(session, manager));
        EXPECT_EQ(errors(), Codes{"google_login_failed:Zunora.ZunoGoogleSignInError:3"});
    }
    {
        ScopedEnvironment placeholder("ZUNO_GOOGLE_CLIENT_ID", "YOUR_CLIENT_ID");
        auto manager = std::make_shared<GoogleSignInManager>();
        run(model->loginWithGoogle(session, manager));
        EXPECT_EQ(errors(), Codes{"google_login_failed:Zunora.ZunoGoogleSignInError:3"});
    }
    {
        ScopedEnvironment noEndpoint("ZUNO_APPLE_TOKEN_URL", "");
        run(model->loginWithApple(session, std::make_shared<AppleSignInManager>()));
        EXPECT_EQ(errors(), Codes{"apple_login_failed"});
    }
    EXPECT_TRUE(browser->opened.empty()) << "nothing is shown for an unconfigured provider";

    ui::setWebAuthenticationPresenter(nullptr);
    run(model->loginWithGoogle(session, std::make_shared<GoogleSignInManager>()));
    EXPECT_EQ(errors(), Codes{"google_login_failed:Zunora.ZunoGoogleSignInError:0"});
    EXPECT_EQ(model->step.get(), Step::authChoice);
    EXPECT_FALSE(model->isBusy.get());
}

TEST_F(OnboardingFlowTest, ConflictingProviderSignInMergesIntoTheExistingAccount) {
    const auto dana = addAccount("dana@example.org");
    {
        std::lock_guard lock(accounts->mutex);
        accounts->users[dana].nickname = "Dana";
    }
    auto googleManager = std::make_shared<GoogleSignInManager>();
    model->startSetup();
    browserSignsInAs("dana@example.org", "Dana G");
    run(model->loginWithGoogle(session, googleManager));
    ASSERT_TRUE(model->pendingConflict.get());
    EXPECT_EQ(model->pendingConflict.get()->nickname, "Dana");
    EXPECT_EQ(model->pendingConflict.get()->provider, "email");
    EXPECT_EQ(errors(), Codes{});
    EXPECT_EQ(model->step.get(), Step::authChoice);
    EXPECT_FALSE(session->tokens.get()) << "a conflict signs nobody in";

    run(model->cancelMerge(session));
    EXPECT_FALSE(model->pendingConflict.get());
    EXPECT_EQ(model->step.get(), Step::authChoice);

    run(model->confirmMerge(session));
    EXPECT_EQ(accounts->callCount("user.merge_account"), 0) << "nothing to merge";

    run(model->loginWithGoogle(session, googleManager));
    ASSERT_TRUE(model->pendingConflict.get());
    const auto conflict = *model->pendingConflict.get();
    model->pendingConflict = OnboardingFlowModel::PendingConflict{"merge-forged", "Dana", "email"};
    run(model->confirmMerge(session));
    EXPECT_EQ(errors(), Codes{"merge_failed"});
    EXPECT_TRUE(model->pendingConflict.get()) << "the sheet stays up for another try";

    model->pendingConflict = conflict;
    run(model->confirmMerge(session));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_FALSE(model->pendingConflict.get());
    EXPECT_EQ(model->step.get(), Step::profile);
    EXPECT_TRUE(session->tokens.get());
    EXPECT_EQ(session->currentUserID.get(), dana);
    EXPECT_TRUE(accounts->user(dana)->socialProviders.contains("google"));

    // Linked now: the next Google sign-in goes straight into the account.
    auto again = std::make_shared<OnboardingFlowModel>();
    run(again->loginWithGoogle(session, googleManager));
    EXPECT_FALSE(again->pendingConflict.get());
    EXPECT_EQ(again->step.get(), Step::profile);
    EXPECT_EQ(session->currentUserID.get(), dana);
}

} // namespace
} // namespace zuno::test

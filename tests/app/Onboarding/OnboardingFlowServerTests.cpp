/*
 * Drives the wizard through complete sign-in, registration, reset, merge and identity flows
 * against a fake server, with a scripted browser standing at the providers' pages. A test fills
 * the model's fields, runs one of its tasks to the end with `run`, and then compares the wizard,
 * the session, the keychain and the server's account records. Those four are separate stores, and
 * many checks are about them agreeing after a success or staying untouched after a failure. Tests
 * replace single server routes to force a particular answer; a replaced route stays in force until
 * it is set again. User ids must be read from the session after sign-in, because key derivation
 * and keychain lookups depend on them.
 */
#include <gtest/gtest.h>

#include "app/App/AppRouter.hpp"
#include "app/Onboarding/AppleSignInManager.hpp"
#include "app/Onboarding/GoogleSignInManager.hpp"
#include "app/Onboarding/UnlockIdentityModel.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "platform/foundation/FormEncoding.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "tests/app/Onboarding/OnboardingFixture.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno::test {
namespace {

using Step = OnboardingFlowModel::Step;
using Tab = OnboardingFlowModel::EmailLoginTab;
using Phase = OnboardingFlowModel::ForgotPasswordPhase;
using Codes = std::vector<std::string>;

// Builds the JSON error body whose `kind` the model turns into its own error code. The kind is
// pasted in without escaping, so it must hold no quotes or backslashes.
FakeReply refusedWithKind(std::int32_t status, const std::string& kind) {
    return FakeReply::text(status, "{\"kind\":\"" + kind + "\"}");
}

// Adds the multi-step roads the tests share. signInByCode has to come before setUpIdentity, which
// needs a signed-in session, and becomeNewDevice replaces both `session` and `model`, so pointers
// or values needed from the old ones must be copied beforehand.
class OnboardingFlowTest : public OnboardingTest {
protected:
    // The e-mail code road up to the profile step.
    void signInByCode(const std::string& address) {
        model->startSetup();
        model->chooseEmailLogin();
        model->switchEmailLoginTab(Tab::otp);
        model->email = address;
        // The code exists only after this call has run; codeFor then reads the last one issued for
        // the address and gives an empty string if there is none.
        run(model->sendOtp(session));
        model->otp = codeFor(address);
        run(model->verifyOtp(session));
    }

    // The profile and passphrase steps with a passphrase of the default kind.
    void setUpIdentity(const std::string& passphrase) {
        model->nickname = "Ann";
        model->saveProfile();
        model->passphrase = passphrase;
        // Without the accepted warning, createPassphraseNext would stop with
        // passphrase_warning_required. The passphrase itself must be four digits for the default
        // kind.
        model->acceptPassphraseWarning();
        model->createPassphraseNext();
        model->confirmPassphrase = passphrase;
        run(model->confirmPassphraseNext(session));
    }

    // The route the screen's hand-over takes once the wizard is complete.
    AppRouter::Entry entryAfterHandOver() const {
        AppRouter router;
        const auto uid = session->currentUserID.get();
        // The router gets three facts: signed in, key on this device, identity known for the
        // account. Signed in with an identity but no key leads to unlock; with the key it leads to
        // main. The uid test keeps the keychain from being asked about a user who is not there.
        router.routeAfterSessionCheck(session->tokens.get().has_value(), uid > 0 && IdentityKeychain::hasPrivateKey(uid),
                                      session->identityInitializedAt.get() > 0 || !session->serverSeedCheck.get().empty());
        return router.entry.get();
    }

    // This device after a sign-out: no key of `uid`, a new session and a new wizard.
    void becomeNewDevice(std::int64_t uid) {
        // Only the device side is reset. The fake server keeps its accounts, so signing in again
        // with the same address finds the identity stored before.
        IdentityKeychain::deletePrivateKey(uid);
        session->logout();
        session = makeSession();
        model = std::make_shared<OnboardingFlowModel>();
    }

    // Types the passphrase on the unlock screen; whether it unlocked.
    bool unlockWith(const std::string& passphrase) {
        // A new model for each try keeps the outcome of an earlier wrong passphrase out of the
        // result.
        auto unlock = std::make_shared<UnlockIdentityModel>();
        unlock->passphrase = passphrase;
        run(unlock->unlock(session));
        return unlock->unlockSucceeded.get();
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

    // The seed is derived again here from the passphrase and the user id, independently of the
    // wizard. The device must hold the private key of that pair, the server its public key and the
    // seed check.
    const auto seed = runTask(E2ECrypto::deriveSeed("2580", uid), kDerivationLimit);
    const auto pair = E2ECrypto::deriveIdentityKeyPair(seed);
    const auto account = *accounts->user(uid);
    EXPECT_EQ(IdentityKeychain::loadPrivateKey(uid), pair.priv);
    EXPECT_EQ(account.publicKey, pair.pub);
    EXPECT_EQ(account.seedCheck, E2ECrypto::seedCheck(seed));
    // The nickname of the profile step is kept on the server, where others read it.
    EXPECT_EQ(account.nickname, "Ann");
    EXPECT_EQ(IdentityKeychain::loadSeedCheck(uid), account.seedCheck);
    EXPECT_EQ(session->serverSeedCheck.get(), account.seedCheck);
    EXPECT_GT(session->identityInitializedAt.get(), 0);
    // The time is also kept in the user defaults, and the stored copy must equal the one in the
    // session.
    EXPECT_EQ(UserDefaults::standard().number(ZunoSession::identityInitKey), session->identityInitializedAt.get());
}

TEST_F(OnboardingFlowTest, NoSecretOfTheSignUpReachesTheLog) {
    // The capture has to exist before the first request, or the messages of the code sign-in would
    // be missed.
    LogCapture log;
    signInByCode("quiet@example.org");
    const auto code = model->otp.get();
    // Copied now because the Google sign-in below puts another user's tokens into the session. The
    // final loop looks for both access tokens.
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
        // The local `google` is the sign-in manager and hides the fixture's provider of the same
        // name, so the provider needs `this->`. The address is saved on its way back because it
        // carries the authorization code.
        providerURL = co_await this->google.completeInBrowser(url, "quiet2@example.org", "Q");
        co_return providerURL;
    };
    auto second = std::make_shared<OnboardingFlowModel>();
    run(second->loginWithGoogle(session, google));
    ASSERT_EQ(second->step.get(), Step::profile);
    // The part after the question mark is decoded as a form, and its `code` field is the secret to
    // look for.
    const auto providerCode = *form::value(*form::decode(providerURL.substr(providerURL.find('?') + 1)), "code");

    // With nothing captured, the checks below would pass without proving anything. Their failure
    // message gives just the length, so a failing run does not print the secret itself.
    ASSERT_FALSE(log.lines().empty());
    for (const auto& secret : {code, tokens.access, tokens.refresh, std::string("Qz7Wv9Kp"), providerCode,
                               session->tokens.get()->access})
        EXPECT_FALSE(log.contains(secret)) << "a secret of " << secret.size() << " bytes was logged";
}

TEST_F(OnboardingFlowTest, CodeFailuresKeepTheWizardOnTheCodeStep) {
    // The domain has no dot, so the address is refused on the device. Local refusals pile up, one
    // entry for each call, and no request goes out.
    model->email = "nodot@example";
    run(model->sendOtp(session));
    run(model->sendOtp(session));
    EXPECT_EQ(errors(), (Codes{"invalid_email", "invalid_email"}));
    EXPECT_EQ(accounts->callCount("user.request_email_otp"), 0);

    model->email = "code@example.org";
    run(model->sendOtp(session));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_EQ(model->emailLoginTab.get(), Tab::otp);

    // Five digits fail the form check on the device, which reports wrong_code without calling the
    // server. Six digits get past it, and a refusal by the server is otp_verify_failed instead.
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
    // Two codes have been sent by now; the two refused addresses at the start counted for nothing.
    EXPECT_EQ(model->otpIssueNumber.get(), 2);
    // codeFor still returns the code after it has expired, so the digits are right and the age
    // alone causes the refusal.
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
    // Each row runs on a new wizard. The repeated password doubles as a probe: it is cleared
    // exactly when the registration offer appears, and stays as typed when the sign-in merely
    // fails.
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

    // The kind in the body settles the outcome, not the 404 status: a locked account must give its
    // own error and must not be taken for an unknown name, which would offer registration.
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
    // This address has no account here, but the request never gets far enough to find out. The
    // result must be network_error and not the offer an unknown name gets.
    transport->offline = true;
    auto offline = makeSession(transport);
    model->usernameInput = "pw@example.org";
    model->loginPassword = "x";
    run(model->loginWithPassword(offline));
    EXPECT_EQ(errors(), Codes{"network_error"});
}

TEST_F(OnboardingFlowTest, UserNameRegistrationAfterTheOffer) {
    // The name is unknown at this point, so the failed sign-in opens the offer that
    // registerWithUsername then works from.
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
        // The inner block gives the mutex back before the next request. A server handler that
        // locks it too, as the one for the lost answer below does, would otherwise wait forever.
        // The name is stored in lower case, and " Carol " must collide with it.
        std::lock_guard lock(accounts->mutex);
        accounts->users[other].username = "carol";
    }
    model->loginPasswordConfirm = "pw-carol";
    run(model->registerWithUsername(session));
    EXPECT_EQ(errors(), Codes{"username_taken"});
    EXPECT_TRUE(model->showUsernameRegisterConfirm.get()) << "the offer stays open";

    // Only the name is changed. Both passwords are still in the model from the refused try, so the
    // user need not type them again.
    model->usernameInput = "carol_2";
    run(model->registerWithUsername(session));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_FALSE(model->showUsernameRegisterConfirm.get());
    EXPECT_EQ(model->step.get(), Step::profile);
    EXPECT_EQ(accounts->user(session->currentUserID.get())->username, "carol_2");

    auto bad = std::make_shared<OnboardingFlowModel>();
    // Both passwords match, which leaves the leading digit of the name as the cause of the
    // refusal.
    bad->usernameInput = "9lives";
    bad->loginPassword = "pw-9";
    bad->loginPasswordConfirm = "pw-9";
    run(bad->registerWithUsername(session));
    EXPECT_EQ(bad->errors.get(), Codes{"invalid_username"});
}

TEST_F(OnboardingFlowTest, EmailRegistrationChecksAndServerAnswers) {
    // Address and password are both bad, yet a single error comes back, because the checks stop at
    // the address.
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
    // The address is taken now, but the fake server's usual refusal gives only the general
    // register_failed. The same attempt gets the specific code once the reply names the kind.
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

    // Six digits satisfy the local check, so a wrong code still opens the new password phase. The
    // server sees it for the first time at submit and refuses it there.
    model->forgotPasswordOTP = "000000";
    model->forgotPasswordVerifyOTP(); // only the form is checked here
    model->forgotPasswordNewPassword = "new-password";
    model->forgotPasswordConfirm = "new-password";
    run(model->forgotPasswordSubmit(session));
    EXPECT_EQ(errors(), Codes{"reset_failed"});
    EXPECT_EQ(model->forgotPasswordPhase.get(), Phase::newPassword);

    // The failed submit kept the phase and both passwords, so correcting the code is enough for
    // the second try.
    model->forgotPasswordOTP = codeFor("reset@example.org");
    run(model->forgotPasswordSubmit(session));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_EQ(model->step.get(), Step::emailLogin);
    EXPECT_EQ(model->forgotPasswordPhase.get(), Phase::emailInput);
    EXPECT_TRUE(model->forgotPasswordOTP.get().empty());
    EXPECT_FALSE(session->tokens.get()) << "a reset does not sign in";

    // Signing in with the new password shows that the server really changed it, not merely that
    // the wizard moved on.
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
    // The phase moves on without an error although no request got through. The issue number stays
    // at 0, since it counts only codes that were sent.
    EXPECT_EQ(model->forgotPasswordPhase.get(), Phase::otpInput);
    EXPECT_EQ(model->otpIssueNumber.get(), 0);
    EXPECT_EQ(errors(), Codes{});
}

TEST_F(OnboardingFlowTest, IdentitySetupFailuresLeaveNothingOnTheDevice) {
    // The wizard is put on this step without any sign-in. The passphrases match, so what stops it
    // is the missing session, and it stays where it is.
    model->step = Step::confirmPassphrase;
    model->passphrase = "1234";
    model->confirmPassphrase = "1234";
    run(model->confirmPassphraseNext(session));
    EXPECT_EQ(errors(), Codes{"session_missing"});
    EXPECT_EQ(model->step.get(), Step::confirmPassphrase);

    // The session is still missing, but 1235 against 1234 is reported as a mismatch, so the inputs
    // are compared first. The new code joins the old one in the list, and the wizard goes back a
    // step, keeping the chosen kind and the accepted warning.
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
    // Set after the sign-in and before the identity is sent. The key may be written on the device
    // only once the server has accepted the identity, so a 500 must leave no key, no local seed
    // and no time in the session.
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
    // Kept as the reference: whatever happens on the new device, the server's seed check must
    // still equal this value.
    const auto serverCheck = accounts->user(uid)->seedCheck;

    // A new device: no key, a new session and a new wizard.
    IdentityKeychain::deletePrivateKey(uid);
    session->logout();
    session = makeSession();
    model = std::make_shared<OnboardingFlowModel>();
    signInByCode("ann@example.org");
    // The account already has an identity, so the profile and passphrase steps are skipped. The
    // session learns its time from the server while the private key is still missing here.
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
    // A wrong passphrase empties the input and ends the busy state, so the same model can be used
    // for the right one below.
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
    // The seed depends on the passphrase and the user id alone, which is why a new device can
    // rebuild the very same key pair from 4321.
    const auto seed = runTask(E2ECrypto::deriveSeed("4321", uid), kDerivationLimit);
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

    // The scripted browser now throws WebAuthenticationCancelled. The model treats that like a
    // refusal at the provider: no error, and the step does not change.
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
    // A new account takes its nickname from the name the provider gave.
    EXPECT_EQ(accounts->user(uid)->nickname, "Gina");
    EXPECT_EQ(accounts->user(uid)->socialProviders, std::set<std::string>{"google"});

    // The address the browser was shown asks for a code with PKCE and a state.
    ASSERT_FALSE(browser->opened.empty());
    // Two earlier sign-ins also left their pages in the list, so the last entry is the one to look
    // at. The browser records address and state together, so the last state belongs to the same
    // sign-in, and the page must carry that very value.
    const auto& url = browser->opened.back();
    EXPECT_TRUE(url.starts_with(google.authorizationEndpoint() + "?response_type=code&client_id=zunora-test-google&"));
    EXPECT_NE(url.find("&code_challenge_method=S256"), std::string::npos);
    EXPECT_NE(url.find("&state=" + browser->states.back() + "&"), std::string::npos);

    auto apple2 = std::make_shared<OnboardingFlowModel>();
    // The session still belongs to Gina here. The Apple sign-in must move it to a new user, whose
    // providers hold apple alone and not google as well.
    browserSignsInAs("abe@example.org", "Abe");
    run(apple2->loginWithApple(session, appleManager));
    EXPECT_EQ(apple2->step.get(), Step::profile);
    EXPECT_EQ(accounts->user(session->currentUserID.get())->socialProviders, std::set<std::string>{"apple"});
}

TEST_F(OnboardingFlowTest, UnconfiguredOrWindowlessProvidersFail) {
    model->startSetup();
    {
        // Each block overrides one variable of the fixture for its own length, so the other
        // provider settings stay as the fixture made them.
        ScopedEnvironment noClient("ZUNO_GOOGLE_CLIENT_ID", "");
        auto manager = std::make_shared<GoogleSignInManager>();
        run(model->loginWithGoogle(session, manager));
        EXPECT_EQ(errors(), Codes{"google_login_failed:Zunora.ZunoGoogleSignInError:3"});
    }
    {
        // YOUR_CLIENT_ID is refused like the setting in the block above, with the same error 3,
        // before any page opens.
        ScopedEnvironment placeholder("ZUNO_GOOGLE_CLIENT_ID", "YOUR_CLIENT_ID");
        auto manager = std::make_shared<GoogleSignInManager>();
        run(model->loginWithGoogle(session, manager));
        EXPECT_EQ(errors(), Codes{"google_login_failed:Zunora.ZunoGoogleSignInError:3"});
    }
    {
        // The client id is still set here; the token endpoint alone is enough to make the Apple
        // sign-in fail. Apple failures carry no domain or number, unlike those of Google.
        ScopedEnvironment noEndpoint("ZUNO_APPLE_TOKEN_URL", "");
        run(model->loginWithApple(session, std::make_shared<AppleSignInManager>()));
        EXPECT_EQ(errors(), Codes{"apple_login_failed"});
    }
    {
        ScopedEnvironment placeholder("ZUNO_APPLE_CLIENT_ID", "YOUR_APPLE_CLIENT_ID");
        run(model->loginWithApple(session, std::make_shared<AppleSignInManager>()));
        EXPECT_EQ(errors(), Codes{"apple_login_failed"});
    }
    EXPECT_TRUE(browser->opened.empty()) << "nothing is shown for an unconfigured provider";

    // The Google settings are back in force, so this failure is about the window: error 0 instead
    // of 3. The fixture clears the presenter again at the end, so nothing needs restoring.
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
    // The address already belongs to the account and the name at Google differs from its nickname.
    // The conflict must show "Dana", the nickname of the existing account, and not "Dana G".
    browserSignsInAs("dana@example.org", "Dana G");
    run(model->loginWithGoogle(session, googleManager));
    ASSERT_TRUE(model->pendingConflict.get());
    EXPECT_EQ(model->pendingConflict.get()->nickname, "Dana");
    EXPECT_EQ(model->pendingConflict.get()->provider, "email");
    EXPECT_EQ(errors(), Codes{});
    EXPECT_EQ(model->step.get(), Step::authChoice);
    EXPECT_FALSE(session->tokens.get()) << "a conflict signs nobody in";

    // Cancelling drops the conflict, so the confirmMerge after it has no token to send and must
    // make no request.
    run(model->cancelMerge(session));
    EXPECT_FALSE(model->pendingConflict.get());
    EXPECT_EQ(model->step.get(), Step::authChoice);

    run(model->confirmMerge(session));
    EXPECT_EQ(accounts->callCount("user.merge_account"), 0) << "nothing to merge";

    run(model->loginWithGoogle(session, googleManager));
    ASSERT_TRUE(model->pendingConflict.get());
    // The real conflict is copied out so it can be put back after the server has refused a merge
    // token it never issued. That refusal must not clear the conflict.
    const auto conflict = *model->pendingConflict.get();
    model->pendingConflict = OnboardingFlowModel::PendingConflict{"merge-forged", "Dana", "email"};
    run(model->confirmMerge(session));
    EXPECT_EQ(errors(), Codes{"merge_failed"});
    EXPECT_TRUE(model->pendingConflict.get()) << "the sheet stays up for another try";

    model->pendingConflict = conflict;
    run(model->confirmMerge(session));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_FALSE(model->pendingConflict.get());
    // This account has no identity yet, so the merge leads on to the profile step. One that has an
    // identity ends at complete, as the next test shows.
    EXPECT_EQ(model->step.get(), Step::profile);
    EXPECT_TRUE(session->tokens.get());
    EXPECT_EQ(session->currentUserID.get(), dana);
    EXPECT_TRUE(accounts->user(dana)->socialProviders.contains("google"));

    // Linked now: the next Google sign-in goes straight into the account.
    auto again = std::make_shared<OnboardingFlowModel>();
    // The browser still signs in as Dana. With google among the account's providers, the same
    // sign-in meets no conflict any more.
    run(again->loginWithGoogle(session, googleManager));
    EXPECT_FALSE(again->pendingConflict.get());
    EXPECT_EQ(again->step.get(), Step::profile);
    EXPECT_EQ(session->currentUserID.get(), dana);
}

TEST_F(OnboardingFlowTest, MergingIntoAnAccountWithAnIdentityEndsAtUnlock) {
    signInByCode("ann@example.org");
    setUpIdentity("4321");
    const auto ann = session->currentUserID.get();
    const auto annCheck = accounts->user(ann)->seedCheck;
    // From here on `model` and `session` are new objects. The account on the server keeps its
    // identity, but its private key is no longer on this device.
    becomeNewDevice(ann);

    browserSignsInAs("ann@example.org", "Ann G");
    model->startSetup();
    run(model->loginWithGoogle(session, std::make_shared<GoogleSignInManager>()));
    ASSERT_TRUE(model->pendingConflict.get());
    run(model->confirmMerge(session));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_FALSE(model->pendingConflict.get());
    EXPECT_EQ(model->step.get(), Step::complete) << "no second identity is set up for the merged account";
    EXPECT_EQ(session->currentUserID.get(), ann);
    // The merge has to bring the account's identity time and seed check into the session and the
    // user defaults. Without them the hand-over could not tell that this account must unlock.
    EXPECT_EQ(session->identityInitializedAt.get(), accounts->user(ann)->identityInitializedAt);
    EXPECT_EQ(session->serverSeedCheck.get(), annCheck);
    EXPECT_EQ(UserDefaults::standard().number(ZunoSession::identityInitKey), session->identityInitializedAt.get());
    EXPECT_EQ(entryAfterHandOver(), AppRouter::Entry::unlock);

    EXPECT_TRUE(unlockWith("4321"));
    // Unlocking puts the key on the device, and that alone changes the route from unlock to main.
    // The one identity.init call is still the one from the first set-up.
    EXPECT_EQ(entryAfterHandOver(), AppRouter::Entry::main);
    EXPECT_EQ(accounts->callCount("identity.init"), 1);
    EXPECT_EQ(accounts->user(ann)->seedCheck, annCheck);
}

TEST_F(OnboardingFlowTest, AnIdentityRegistrationWhoseAnswerWasLost) {
    // The server stores the identity, but its answer never reaches the device.
    const auto storeThenLoseAnswer = [this](const FakeRequest& req) {
        std::lock_guard lock(accounts->mutex);
        // The account is found by the bearer token of the request, so the caller must be signed
        // in; an unknown token makes `at` throw.
        auto& u = accounts->users.at(accounts->accessTokens.at(req.bearer));
        BinlogReader payload(req.envelope.data);
        // The payload holds the public key first and the seed check second. Reading moves forward
        // through the data, so swapping these two lines would store each value in the other's
        // place.
        u.publicKey = payload.readBytes();
        u.seedCheck = payload.readBytes();
        // A fixed time makes it possible to tell below that the session took over this stored
        // identity instead of registering a new one.
        u.identityInitializedAt = 1'700'000'000;
        return FakeReply::status(502);
    };
    struct Case {
        const char* email;
        const char* retriedWith;  // the passphrase of the second try
        bool keyKept;
    };
    // Both rounds first register with 8642 and lose the answer. Trying again with 8642 gives the
    // key the server already has, so it is kept. Trying with 1111 gives a different key, which
    // must not reach the device, and the user has to unlock.
    for (const auto& c : {Case{"lost@example.org", "8642", true}, Case{"changed@example.org", "1111", false}}) {
        SCOPED_TRACE(c.email);
        model = std::make_shared<OnboardingFlowModel>();
        signInByCode(c.email);
        const auto uid = session->currentUserID.get();
        server.handle("identity", "init", storeThenLoseAnswer);
        setUpIdentity("8642");
        EXPECT_EQ(errors(), Codes{"identity_init_failed"});
        EXPECT_FALSE(IdentityKeychain::hasPrivateKey(uid));

        // Puts the ordinary routes back in place of the one that loses its answer, so the second
        // try talks to a working server that already has the identity.
        installAccountRoutes(server, accounts);
        model->step = Step::confirmPassphrase;
        model->passphrase = c.retriedWith;
        model->confirmPassphrase = c.retriedWith;
        run(model->confirmPassphraseNext(session));
        // No error in either round: even with the other passphrase the wizard completes, because
        // the account does have an identity.
        EXPECT_EQ(errors(), Codes{});
        EXPECT_EQ(model->step.get(), Step::complete);
        EXPECT_EQ(model->localSeedInitialized.get(), c.keyKept);
        EXPECT_EQ(IdentityKeychain::hasPrivateKey(uid), c.keyKept);
        EXPECT_EQ(session->identityInitializedAt.get(), 1'700'000'000);
        EXPECT_EQ(session->serverSeedCheck.get(), accounts->user(uid)->seedCheck);
        EXPECT_EQ(IdentityKeychain::loadSeedCheck(uid), accounts->user(uid)->seedCheck) << "a restart unlocks with it";
        // Derived from the first passphrase in both rounds, since the identity from the first try
        // is the one that must stay on the server.
        const auto seed = runTask(E2ECrypto::deriveSeed("8642", uid), kDerivationLimit);
        EXPECT_EQ(accounts->user(uid)->publicKey, E2ECrypto::deriveIdentityKeyPair(seed).pub) << "never replaced";
        if (c.keyKept) {
            EXPECT_EQ(IdentityKeychain::loadPrivateKey(uid), E2ECrypto::deriveIdentityKeyPair(seed).priv);
            EXPECT_EQ(entryAfterHandOver(), AppRouter::Entry::main);
        } else {
            EXPECT_EQ(entryAfterHandOver(), AppRouter::Entry::unlock);
            // The passphrase typed last does not open the account. Only the one whose identity
            // reached the server does, although the wizard reported that try as failed.
            EXPECT_FALSE(unlockWith("1111"));
            EXPECT_TRUE(unlockWith("8642"));
        }
        // The session is shared by both rounds, so it is signed out before the next address signs
        // in.
        session->logout();
    }
}

TEST_F(OnboardingFlowTest, PasswordSignInIntoAConflictOffersTheMerge) {
    const auto dana = addAccount("dana@example.org");
    // Makes the merge token known to the fake accounts and ties it to Dana. The handler below only
    // delivers that token; confirmMerge later redeems it through the ordinary merge route.
    accounts->addSocialConflict("password", "dana", {"merge-dana", "Dana", "email", dana});
    server.handle("user", "login_password", [](const FakeRequest&) {
        Bytes conflict;
        // The conflict travels as three strings in the order merge token, nickname, provider, the
        // same order in which PendingConflict is filled below.
        for (const char* field : {"merge-dana", "Dana", "email"}) BinlogCodec::appendString(conflict, field);
        return FakeReply::status(409, std::move(conflict));
    });
    model->chooseEmailLogin();
    model->usernameInput = "dana_old";
    model->loginPassword = "secret";
    run(model->loginWithPassword(session));
    EXPECT_EQ(errors(), Codes{});
    ASSERT_TRUE(model->pendingConflict.get()) << "the conflict sheet shows";
    EXPECT_EQ(*model->pendingConflict.get(), (OnboardingFlowModel::PendingConflict{"merge-dana", "Dana", "email"}));
    EXPECT_EQ(model->step.get(), Step::emailLogin) << "no hand-over starts for a sign-in that signed nobody in";
    EXPECT_FALSE(model->isBusy.get());
    EXPECT_FALSE(session->tokens.get());

    run(model->confirmMerge(session));
    EXPECT_EQ(errors(), Codes{});
    EXPECT_EQ(model->step.get(), Step::profile);
    EXPECT_EQ(session->currentUserID.get(), dana);
}

TEST_F(OnboardingFlowTest, ProviderIdTokensCarryTheNonceOfTheirSignIn) {
    auto googleManager = std::make_shared<GoogleSignInManager>();
    model->startSetup();
    browserSignsInAs("nina@example.org", "Nina");
    run(model->loginWithGoogle(session, googleManager));
    ASSERT_EQ(errors(), Codes{});
    ASSERT_EQ(model->step.get(), Step::profile);
    // The provider page's own address is taken apart here, to find the nonce the sign-in sent
    // along.
    const auto asked = form::decode(browser->opened.back().substr(browser->opened.back().find('?') + 1));
    ASSERT_TRUE(asked);
    const auto nonce = form::value(*asked, "nonce");
    ASSERT_TRUE(nonce);
    EXPECT_GE(nonce->size(), 22u);
    // Signed out first, so that the missing tokens checked in the loop below say something about
    // the refused sign-ins.
    session->logout();

    // A token minted for another sign-in (its nonce changed on the way) signs nobody in.
    const auto withNonce = [](std::string url, const std::string& nonce) {
        // Seven is the length of "&nonce=", so `at` is the first character of the value, and the
        // replacement runs up to the next ampersand. In "?a=1&nonce=abc&b=2" only abc is
        // exchanged. The parameter must be present and must not come first, since the search
        // includes the ampersand.
        const auto at = url.find("&nonce=") + 7;
        return url.replace(at, url.find('&', at) - at, nonce);
    };
    for (bool viaGoogle : {true, false}) {
        SCOPED_TRACE(viaGoogle ? "google" : "apple");
        browser->user = [&](std::string url) -> Task<std::string> {
            auto& provider = viaGoogle ? google : apple;
            // The provider sees the changed address and completes the sign-in with it, so the
            // exchange itself works. What remains to stop it is comparing the nonce in the ID
            // token with the one the sign-in made.
            co_return co_await provider.completeInBrowser(withNonce(url, "another-sign-in"), "nina@example.org", "Nina");
        };
        auto m = std::make_shared<OnboardingFlowModel>();
        m->startSetup();
        if (viaGoogle) run(m->loginWithGoogle(session, googleManager));
        else run(m->loginWithApple(session, std::make_shared<AppleSignInManager>()));
        // The Google code names the OidcSignInError domain, not ZunoGoogleSignInError as for
        // missing settings, so the two kinds of failure can be told apart.
        EXPECT_EQ(m->errors.get(), Codes{viaGoogle ? "google_login_failed:Zunora.OidcSignInError:6" : "apple_login_failed"});
        EXPECT_EQ(m->step.get(), Step::authChoice);
        EXPECT_FALSE(session->tokens.get());
    }
}

TEST_F(OnboardingFlowTest, AnEmptyIdTokenIsAMissingToken) {
    for (const auto& provider : {&google, &apple}) {
        // The provider's name is part of the path, as in /oidc/google/token, so one loop replaces
        // both token endpoints. The reply is a regular 200 with an access token, which leaves the
        // ID token as the cause of the failure.
        server.handleHttp("/oidc/" + provider->name() + "/token", [](const FakeHttpRequest&) {
            return FakeReply::http(200, bytesOf(R"({"access_token":"a","token_type":"Bearer","id_token":""})"))
                .withHeader("Content-Type", "application/json");
        });
    }
    browserSignsInAs("erin@example.org", "Erin");
    model->startSetup();
    run(model->loginWithGoogle(session, std::make_shared<GoogleSignInManager>()));
    EXPECT_EQ(errors(), Codes{"google_login_failed:Zunora.ZunoGoogleSignInError:1"});
    run(model->loginWithApple(session, std::make_shared<AppleSignInManager>()));
    EXPECT_EQ(errors(), Codes{"apple_login_failed"});
    // Adding both counts covers the two providers at once: the managers must fail before either
    // login request is made.
    EXPECT_EQ(accounts->callCount("user.login_google") + accounts->callCount("user.login_apple"), 0)
        << "no empty token reaches the server";
}

} // namespace
} // namespace zuno::test

/*
 * Drives the onboarding and unlock screens through a test host and checks what a user would see
 * against the model, session and router. A test calls open() to mount the screen, then either sets
 * the model directly to jump to a step or types and taps its way there. After a change it settles
 * the host before reading the tree. Two kinds of waiting must not be mixed up: advance() lets
 * timed flashes and pauses run out, while settleModel() and unlockWith() wait for real work to
 * end. The path finishes when the router's entry leaves auth or unlock.
 */
#include <gtest/gtest.h>

#include "app/Onboarding/OnboardingProgressView.hpp"
#include "app/Onboarding/OnboardingNotices.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "tests/app/Onboarding/OnboardingScreenSupport.hpp"

namespace zuno::test {
namespace {

using Step = OnboardingFlowModel::Step;
using Tab = OnboardingFlowModel::EmailLoginTab;
using Phase = OnboardingFlowModel::ForgotPasswordPhase;
using Codes = std::vector<std::string>;

TEST(OnboardingProgress, LabelAndFillOfEveryStage) {
    struct Case {
        int current, total;
        const char* label;
        double fill;
    };
    // Stages outside 1 to 3 take the last label, and the fill is held between 0 and 1: 9 of 4
    // would be 2.25 and gives 1.0, -2 of 4 gives 0. A total of zero gives 0 instead of a division
    // by zero.
    for (const Case& c : {Case{1, 4, "验证账号", 0.25}, Case{2, 4, "设置资料", 0.5}, Case{3, 4, "保护身份", 0.75},
                          Case{4, 4, "进入首页", 1.0}, Case{0, 4, "进入首页", 0}, Case{1, 0, "验证账号", 0},
                          Case{9, 4, "进入首页", 1.0}, Case{-2, 4, "进入首页", 0}}) {
        EXPECT_EQ(onboarding::progressLabel(c.current), c.label) << c.current;
        EXPECT_DOUBLE_EQ(onboarding::progressFraction(c.current, c.total), c.fill) << c.current << "/" << c.total;
    }
    // Numbers are padded to two digits but never cut, and anything below one is shown as 01.
    EXPECT_EQ(otpIssueLine(3), "验证码邮件 #03");
    EXPECT_EQ(otpIssueLine(0), "验证码邮件 #01");
    EXPECT_EQ(otpIssueLine(-4), "验证码邮件 #01");
    EXPECT_EQ(otpIssueLine(123), "验证码邮件 #123");
}

TEST_F(OnboardingScreenTest, FrameFollowsTheStep) {
    open();
    struct Case {
        Step step;
        Tab tab;
        const char *header, *title, *progress;
    };
    // The tab changes the title only in the emailLogin rows. A null progress text means that the
    // step has no progress bar at all, which the loop checks through the bar's label.
    const Case cases[] = {
        {Step::intro, Tab::password, "有人在身边，话就不会冷掉", "Zunora", nullptr},
        {Step::authChoice, Tab::password, "开始使用 Zunora", "账号验证", "步骤 1/4"},
        {Step::emailLogin, Tab::password, "开始使用 Zunora", "用户名 / 密码", "步骤 1/4"},
        {Step::emailLogin, Tab::otp, "开始使用 Zunora", "邮箱验证码", "步骤 1/4"},
        {Step::profile, Tab::password, "开始使用 Zunora", "设置昵称", "步骤 2/4"},
        {Step::confirmPassphrase, Tab::password, "开始使用 Zunora", "确认密语", "步骤 3/4"},
        {Step::complete, Tab::password, "设置完成", "完成", "步骤 4/4"},
    };
    for (const auto& c : cases) {
        // Writing the model is enough to move the screen, but the new step is only drawn once the
        // host has settled.
        model->step = c.step;
        model->emailLoginTab = c.tab;
        host->settle();
        EXPECT_TRUE(shows(c.header)) << c.title;
        EXPECT_TRUE(shows(c.title)) << c.title;
        EXPECT_TRUE(shows(OnboardingFlowView::stepDescription(c.step, c.tab))) << c.title;
        EXPECT_EQ(host->exists(Query::byLabel("安装进度")), c.progress != nullptr) << c.title;
        if (c.progress) {
            EXPECT_TRUE(shows(c.progress)) << c.title;
        }
    }
    EXPECT_TRUE(host->exists(Query::byId("OnboardingFlow")));
}

TEST_F(OnboardingScreenTest, OnlyTheNewestErrorIsShown) {
    open();
    model->step = Step::authChoice;
    host->settle();
    EXPECT_FALSE(shows("验证码格式不正确"));
    // The newest error is the last in the list, so "wrong_code" supplies both the title and the
    // detail line and "invalid_email" stays hidden.
    model->errors = Codes{"invalid_email", "wrong_code"};
    host->settle();
    EXPECT_TRUE(shows("验证码格式不正确"));
    EXPECT_TRUE(shows("请输入邮件里的 6 位数字验证码。"));
    EXPECT_FALSE(shows("邮箱格式不正确"));
    // Only the part before the first colon selects the message. The rest, "server:500:x", is
    // placed in the text with its own colons intact.
    model->errors = Codes{"google_login_failed:server:500:x"};
    host->settle();
    EXPECT_TRUE(shows("Google 登录失败（server:500:x）。请重试，或把这段错误码发给开发者。"));
}

TEST_F(OnboardingScreenTest, IntroBeginsWhenTheFlashEnds) {
    open();
    EXPECT_TRUE(tapText("切换语言"));
    EXPECT_EQ(model->step.get(), Step::intro) << "the language button does nothing";
    ASSERT_TRUE(tap("进入 Zunora"));
    // Looks at opacity and not just presence, because a success title can be in the tree while it
    // is transparent.
    EXPECT_TRUE(flashing("开始"));
    EXPECT_EQ(model->step.get(), Step::intro);
    // The button's action runs after its flash, so the step must not change before this wait.
    host->advance(620ms);
    EXPECT_EQ(model->step.get(), Step::authChoice);
}

TEST_F(OnboardingScreenTest, SignInChoiceIsHeldWhileBusy) {
    open();
    model->step = Step::authChoice;
    model->isBusy = true;
    host->settle();
    for (const char* id : {"AppleSignInButton", "GoogleSignInButton", "EmailLoginButton"}) EXPECT_TRUE(disabled(id)) << id;
    model->isBusy = false;
    // The other tab is set beforehand so that the last check proves the email button resets it to
    // the password tab.
    model->emailLoginTab = Tab::otp;
    host->settle();
    for (const char* id : {"AppleSignInButton", "GoogleSignInButton", "EmailLoginButton"}) EXPECT_FALSE(disabled(id)) << id;
    ASSERT_TRUE(tap("EmailLoginButton"));
    EXPECT_EQ(model->step.get(), Step::emailLogin);
    EXPECT_EQ(model->emailLoginTab.get(), Tab::password);
}

TEST_F(OnboardingScreenTest, PasswordTabAndTheUserNameOffer) {
    open();
    model->step = Step::emailLogin;
    host->settle();
    // The button needs both fields: it stays off with the credential alone and comes on with the
    // password.
    EXPECT_TRUE(disabled("PasswordLoginButton"));
    host->type(Query::byId("CredentialField"), "nobody");
    EXPECT_TRUE(disabled("PasswordLoginButton"));
    host->type(Query::byId("PasswordField"), "pw-new-1");
    EXPECT_FALSE(disabled("PasswordLoginButton"));
    EXPECT_EQ(node("PasswordField").mod("textContentType")->arg("value"), "password");

    ASSERT_TRUE(tap("PasswordLoginButton"));
    settleModel();
    // An unknown user name is not reported as a failed login; the model offers to register it
    // instead.
    ASSERT_TRUE(model->showUsernameRegisterConfirm.get());
    // Both fields are locked while the offer is open, so the name and password being confirmed
    // cannot change under it.
    EXPECT_TRUE(node("CredentialField").disabled);
    EXPECT_TRUE(node("PasswordField").disabled);
    EXPECT_EQ(node("PasswordField").mod("textContentType")->arg("value"), "newPassword");
    EXPECT_TRUE(shows("该用户名未注册，再次输入密码即可完成注册"));
    EXPECT_FALSE(host->exists(Query::byId("PasswordLoginButton")));
    EXPECT_TRUE(disabled("注册"));

    // Any text enables the button, even one that differs from the password. Comparing the two is
    // not the button's job.
    host->type(Query::byId("RegisterConfirmField"), "x");
    EXPECT_FALSE(disabled("注册"));
    // Cancelling clears only the repeated password. The credential and the first password stay,
    // which is why the login button can be tapped again below without retyping.
    ASSERT_TRUE(tapText("取消"));
    EXPECT_FALSE(model->showUsernameRegisterConfirm.get());
    EXPECT_TRUE(model->loginPasswordConfirm.get().empty());
    EXPECT_TRUE(host->exists(Query::byId("PasswordLoginButton")));

    ASSERT_TRUE(tap("PasswordLoginButton"));
    settleModel();
    host->type(Query::byId("RegisterConfirmField"), "pw-new-1");
    ASSERT_TRUE(tap("注册"));
    settleModel();
    EXPECT_EQ(model->step.get(), Step::profile);
    EXPECT_EQ(accounts->user(session->currentUserID.get())->username, "nobody");
}

TEST_F(OnboardingScreenTest, CodeTabSendsVerifiesAndFiltersTheDigits) {
    open();
    model->step = Step::emailLogin;
    host->settle();
    host->choose(Query::byKind(ui::Kind::picker), "邮箱验证码");
    EXPECT_EQ(model->emailLoginTab.get(), Tab::otp);
    EXPECT_TRUE(disabled("发送验证码"));
    EXPECT_FALSE(host->exists(Query::byId("OTPDigitCodeField")));

    // No "@" has been typed yet, so the list offers the first four domains. Typing replaces the
    // field's text, so the next call does not add to "co".
    host->type(Query::byText("邮箱"), "co");
    EXPECT_EQ(visibleTexts(node("EmailDomainSuggestions")).size(), 4u);
    host->type(Query::byText("邮箱"), "code@gmail.con");
    ASSERT_EQ(visibleTexts(node("EmailDomainSuggestions")), std::vector<std::string>{"code@gmail.com"});
    ASSERT_TRUE(tapText("code@gmail.com"));
    EXPECT_EQ(model->email.get(), "code@gmail.com");
    // Passes in two cases: the list is gone, or it holds nothing but the address just accepted.
    EXPECT_FALSE(host->exists(Query::byId("EmailDomainSuggestions")) &&
                 visibleTexts(node("EmailDomainSuggestions")) != std::vector<std::string>{"code@gmail.com"});

    ASSERT_TRUE(tap("发送验证码"));
    settleModel();
    EXPECT_TRUE(shows("验证码邮件 #01"));
    EXPECT_TRUE(shows("待验证"));

    // Letters never reach the code; a pasted run keeps its first six digits.
    host->type(Query::byId("OTPDigitCodeField"), "1a2b");
    EXPECT_EQ(model->otp.get(), "12");
    // The separators are dropped before the cut: "98-76 54321" becomes 987654321 and then 987654.
    host->type(Query::byId("OTPDigitCodeField"), "98-76 54321");
    EXPECT_EQ(model->otp.get(), "987654");
    const auto& row = digitBoxes("OTPDigitCodeField");
    EXPECT_EQ(visibleTexts(row), (std::vector<std::string>{"9", "8", "7", "6", "5", "4"}));
    // One stroke colour is collected per box, so this also proves that there are six boxes and
    // that all of them turn to the accent colour when the code is complete.
    EXPECT_EQ(colors(row, "stroke"), std::vector<ui::Color>(6, ZunoTheme::accent()));
    host->type(Query::byId("OTPDigitCodeField"), "9876");
    // The row is looked up again after typing, so the check does not depend on the earlier node
    // still being in the tree.
    EXPECT_EQ(visibleTexts(digitBoxes("OTPDigitCodeField")).size(), 4u) << "deleting empties boxes";

    // Changing the address discards the typed code but leaves the code field on screen.
    ASSERT_TRUE(tapText("更换邮箱"));
    EXPECT_TRUE(model->otp.get().empty());
    EXPECT_TRUE(host->exists(Query::byId("OTPDigitCodeField")));

    ASSERT_TRUE(tap("重新发送验证码"));
    settleModel();
    EXPECT_TRUE(shows("验证码邮件 #02"));
    // The code is fetched after the second send, so the test does not depend on a code from the
    // first mail.
    host->type(Query::byId("OTPDigitCodeField"), codeFor("code@gmail.com"));
    ASSERT_TRUE(tap("验证"));
    settleModel();
    EXPECT_EQ(model->step.get(), Step::profile);
}

// The step's buttons lie under its field: a field taking the keyboard brings the panel's end into
// view (a 720-point window leaves "下一步" below its edge), whichever kind of passphrase it takes.
TEST_F(OnboardingScreenTest, AFieldTakingTheKeyboardBringsThePanelsEndIntoView) {
    struct Case {
        const char* name;
        Step step;
        PassphraseOption::Value option;
        const char* field;
    };
    // The first two rows use the same identifier for two different fields, one for digits and one
    // for letters and digits, so both must scroll.
    const Case cases[] = {
        {"four digits", Step::createPassphrase, PassphraseOption::fourDigit, "PassphraseDigitCodeField"},
        {"letters and digits", Step::createPassphrase, PassphraseOption::customAlphanumeric, "PassphraseDigitCodeField"},
        {"confirmation", Step::confirmPassphrase, PassphraseOption::fourDigit, "ConfirmPassphraseDigitCodeField"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round mounts a new screen and host, so no earlier scroll is remembered. The model
        // is shared by all rounds, which is why the option and step are set every time.
        open();
        model->passphraseOption = PassphraseOption(c.option);
        model->step = c.step;
        host->settle();
        EXPECT_FALSE(screen->scrollProxy().lastScroll()) << "nothing scrolls before the field is touched";
        ASSERT_TRUE(host->tap(Query::byId(c.field)));
        host->settle();
        const auto scrolled = screen->scrollProxy().lastScroll();
        // This has to stop the test on failure, because the lines below read through the optional.
        ASSERT_TRUE(scrolled);
        EXPECT_EQ(scrolled->anchor, "OnboardingPanel");
        EXPECT_EQ(scrolled->position, ui::Alignment::bottom);
    }
}

TEST_F(OnboardingScreenTest, ProfileAndPassphraseStepsWithTheirFlashes) {
    open();
    model->step = Step::profile;
    host->settle();
    host->type(Query::byText("昵称"), "   ");
    ASSERT_TRUE(tap("继续"));
    EXPECT_EQ(model->errors.get(), Codes{"validation_failed"}) << "a blank nickname is reported at once";
    // The flash stands for success, so a rejected nickname must not start it.
    EXPECT_FALSE(flashing("已保存"));
    host->type(Query::byText("昵称"), "Ann");
    ASSERT_TRUE(tap("继续"));
    EXPECT_TRUE(flashing("已保存"));
    EXPECT_EQ(model->step.get(), Step::profile);
    host->advance(620ms);
    EXPECT_EQ(model->step.get(), Step::createPassphrase);

    // Finds the hint by its four-digit wording on each call, so it only works while that kind is
    // selected. The colour may come from an ancestor of the text.
    const auto hint = [&] { return foreground(host->get(Query::byText("输入 4 位数字"))); };
    EXPECT_EQ(hint(), ZunoTheme::textSecondary()) << "nothing typed yet is no mistake";
    host->type(Query::byId("PassphraseDigitCodeField"), "12");
    EXPECT_EQ(hint(), ZunoTheme::warning());
    // The letter is filtered out first, so "12a34" counts as four digits and reaches the length at
    // which the keyboard is dropped.
    host->type(Query::byId("PassphraseDigitCodeField"), "12a34");
    EXPECT_EQ(model->passphrase.get(), "1234");
    EXPECT_FALSE(node("PassphraseDigitCodeField").focusIsSet()) << "four digits drop the keyboard";
    EXPECT_EQ(hint(), ZunoTheme::accent());
    EXPECT_TRUE(shows("已通过"));
    // The next step needs two things, a valid passphrase and the accepted warning. Here only the
    // first is met.
    EXPECT_TRUE(disabled("下一步")) << "the warning is not accepted yet";

    ASSERT_TRUE(tap("我已了解恢复风险"));
    EXPECT_TRUE(flashing("已确认"));
    host->advance(620ms);
    EXPECT_TRUE(model->warningShown.get());
    // Once accepted, the warning is found under a new identifier, so a test cannot look it up by
    // the old label afterwards.
    EXPECT_TRUE(host->exists(Query::byId("已了解恢复风险")));
    EXPECT_FALSE(disabled("下一步"));

    // Another kind empties the passphrase and takes its own field.
    ASSERT_TRUE(host->choose(Query::byId("PassphraseOptionMenu"), "自定字母数字"));
    EXPECT_TRUE(model->passphrase.get().empty());
    // The identifier is the same for every kind; the node behind it is what changes.
    EXPECT_EQ(node("PassphraseDigitCodeField").kind, ui::Kind::secureField);
    // The filter leaves "abc1", four characters where this kind needs six, so the button is off
    // again although the warning is still accepted.
    host->type(Query::byId("PassphraseDigitCodeField"), "ab c-1!");
    EXPECT_EQ(model->passphrase.get(), "abc1");
    EXPECT_TRUE(disabled("下一步"));
    host->type(Query::byId("PassphraseDigitCodeField"), "abc123");
    ASSERT_TRUE(tap("下一步"));
    host->advance(620ms);
    EXPECT_EQ(model->step.get(), Step::confirmPassphrase);

    // One character short of the passphrase, so the confirmation cannot go on yet.
    host->type(Query::byId("ConfirmPassphraseDigitCodeField"), "abc12");
    EXPECT_TRUE(disabled("确认"));
    host->type(Query::byId("ConfirmPassphraseDigitCodeField"), "abc123");
    EXPECT_FALSE(disabled("确认"));
}

TEST_F(OnboardingScreenTest, DigitBoxesOfTheNumericPassphraseKinds) {
    open();
    model->step = Step::createPassphrase;
    model->passphraseOption = PassphraseOption::customNumeric;
    host->settle();
    host->type(Query::byId("PassphraseDigitCodeField"), "1234");
    const auto& row = digitBoxes("PassphraseDigitCodeField");
    // Four of the twelve boxes are filled, and the empty ones add no visible text. The stroke
    // check below counts all twelve, since they change colour together as soon as the minimum of
    // four is reached.
    EXPECT_EQ(visibleTexts(row), std::vector<std::string>(4, "•")) << "the digits stay masked";
    EXPECT_EQ(colors(row, "stroke"), std::vector<ui::Color>(12, ZunoTheme::accent())) << "complete from four digits";
    EXPECT_EQ(node("PassphraseDigitCodeField").kind, ui::Kind::secureField);
    // The tap goes to the drawn boxes and not to the hidden input. The cast is needed because
    // digitBoxes() returns a const node and the host's tap takes a mutable one.
    ASSERT_TRUE(host->host().tap(const_cast<ui::Node*>(&row)));
    host->settle();
    // Fifteen digits are cut to the twelve this kind can take. Even a full field keeps its focus,
    // because the kind has no dismiss length.
    host->type(Query::byId("PassphraseDigitCodeField"), "123456789012345");
    EXPECT_EQ(model->passphrase.get(), "123456789012");
    EXPECT_TRUE(node("PassphraseDigitCodeField").focusIsSet()) << "no length of its own drops the keyboard";
}

TEST_F(OnboardingScreenTest, ScreenSignUpCompletesAndHandsOverAfterThePause) {
    open();
    model->step = Step::emailLogin;
    model->emailLoginTab = Tab::otp;
    // The address is set on the model directly; the typing of it is covered by the code tab test.
    model->email = "screen@example.org";
    host->settle();
    ASSERT_TRUE(tap("发送验证码"));
    settleModel();
    host->type(Query::byId("OTPDigitCodeField"), codeFor("screen@example.org"));
    ASSERT_TRUE(tap("验证"));
    settleModel();
    host->type(Query::byText("昵称"), "Screen");
    tap("继续");
    host->advance(620ms);
    host->type(Query::byId("PassphraseDigitCodeField"), "8642");
    tap("我已了解恢复风险");
    host->advance(620ms);
    tap("下一步");
    host->advance(620ms);
    host->type(Query::byId("ConfirmPassphraseDigitCodeField"), "8642");
    ASSERT_TRUE(tap("确认"));
    // The confirm action starts only after the flash. Calling settleModel() first would find the
    // model idle and return before the work had begun.
    host->advance(620ms);
    settleModel();
    ASSERT_EQ(model->step.get(), Step::complete);
    EXPECT_TRUE(shows("正在进入首页"));
    EXPECT_TRUE(IdentityKeychain::hasPrivateKey(session->currentUserID.get()));

    // 800 ms is still inside the pause, and the further 100 ms bring the total to exactly 900 ms,
    // so a longer pause fails the last check and a shorter one the first.
    host->advance(800ms);
    EXPECT_EQ(router->entry.get(), AppRouter::Entry::auth) << "the hand-over waits 0.9 s";
    host->advance(100ms);
    EXPECT_EQ(router->entry.get(), AppRouter::Entry::main);
}

// The step is left after 500 ms, and another second brings the total to 1.5 s, well past the 0.9 s
// pause. The entry stays at auth only if leaving the step stops the pending hand-over.
TEST_F(OnboardingScreenTest, LeavingTheCompleteStepCancelsTheHandOver) {
    open();
    model->step = Step::complete;
    host->settle();
    host->advance(500ms);
    model->step = Step::profile;
    host->settle();
    host->advance(1s);
    EXPECT_EQ(router->entry.get(), AppRouter::Entry::auth);
}

TEST_F(OnboardingScreenTest, PasswordLoginOfAnAccountWithAnIdentityHandsOverToUnlock) {
    const auto uid = addAccount("locked@example.org");
    {
        // The store is changed under its own mutex, and the inner block releases it before the
        // screen opens and signs in.
        std::lock_guard lock(accounts->mutex);
        // These two fields make the account one that already has an identity. No passphrase is
        // tried in this test, so the seed check bytes need not match one.
        accounts->users[uid].identityInitializedAt = 1'700'000'000;
        accounts->users[uid].seedCheck = Bytes(8, 3);
    }
    open();
    model->step = Step::emailLogin;
    host->settle();
    host->type(Query::byId("CredentialField"), "locked@example.org");
    host->type(Query::byId("PasswordField"), "pw-locked@example.org");
    ASSERT_TRUE(tap("PasswordLoginButton"));
    settleModel();
    // The login skips the profile and passphrase steps and goes straight to complete. This device
    // has not unlocked the identity, so the hand-over leads to the unlock screen and not to main.
    ASSERT_EQ(model->step.get(), Step::complete);
    host->advance(900ms);
    EXPECT_EQ(router->entry.get(), AppRouter::Entry::unlock);
}

TEST_F(OnboardingScreenTest, ConflictSheetMergesOrGoes) {
    addAccount("dana@example.org");
    open();
    model->step = Step::authChoice;
    // A made-up conflict is enough to test the sheet's text and dismissal, because neither of them
    // uses the token.
    model->pendingConflict = OnboardingFlowModel::PendingConflict{"merge-secret", "Dana", "email"};
    host->settle();
    ASSERT_EQ(host->presented(), std::vector<ui::Presentation::Style>{ui::Presentation::Style::sheet});
    EXPECT_TRUE(shows("该邮箱已有账号"));
    std::vector<ui::TextRun> message;
    // Collects the one text built from styled runs. If several texts had runs, the last would win.
    // Three runs are expected: the words before the name, the name and the words after it.
    for (auto* n : host->findAll(Query::byKind(ui::Kind::text)))
        if (!n->more().runs.empty()) message = n->more().runs;
    ASSERT_EQ(message.size(), 3u);
    EXPECT_EQ(message[0].text + message[1].text + message[2].text,
              "检测到关联邮箱已注册账号 Dana（email 登录）。是否将新登录方式关联到已有账号？");
    EXPECT_TRUE(message[1].bold) << "the nickname is bold, without mark-up characters";
    EXPECT_FALSE(message[0].bold || message[2].bold);
    // Searches the dump of the whole tree, so the token may not turn up in a hidden node or an
    // identifier either.
    EXPECT_EQ(host->dump().find("merge-secret"), std::string::npos) << "the merge token is never shown";

    // Dismissing must also clear the model's conflict, since the sheet follows that value.
    ASSERT_TRUE(host->dismissSheet());
    EXPECT_FALSE(model->pendingConflict.get());
    EXPECT_TRUE(host->presented().empty());

    // Through the test provider: the real conflict, then the merge with the environment's session.
    browserSignsInAs("dana@example.org", "Dana G");
    // The address belongs to the account added at the start, so signing in with another provider
    // raises a conflict from the accounts themselves.
    ASSERT_TRUE(tap("GoogleSignInButton"));
    settleModel();
    ASSERT_TRUE(model->pendingConflict.get());
    ASSERT_TRUE(tapText("关联到已有账号"));
    settleModel();
    EXPECT_FALSE(model->pendingConflict.get());
    EXPECT_TRUE(host->presented().empty());
    EXPECT_EQ(model->step.get(), Step::profile);
    EXPECT_TRUE(session->tokens.get());
}

TEST_F(OnboardingScreenTest, DecliningTheConflictStaysSignedOut) {
    addAccount("erin@example.org");
    open();
    model->step = Step::authChoice;
    host->settle();
    browserSignsInAs("erin@example.org", "Erin");
    ASSERT_TRUE(tap("AppleSignInButton"));
    settleModel();
    ASSERT_TRUE(model->pendingConflict.get());
    // Whatever its label says, this choice only drops the conflict: the step stays at authChoice
    // and the session gets no tokens. Settling is enough because no model action has to finish.
    ASSERT_TRUE(tapText("创建独立新账号"));
    host->settle();
    EXPECT_FALSE(model->pendingConflict.get());
    EXPECT_EQ(model->step.get(), Step::authChoice);
    EXPECT_FALSE(session->tokens.get());
}

TEST_F(OnboardingScreenTest, RegisterAndResetFormsWhenTheirStepsAreEntered) {
    open();
    model->goToRegister();
    host->settle();
    EXPECT_TRUE(disabled("RegisterButton"));
    // Seven characters leave the length mark an empty circle, and eight turn it into a check mark.
    // The button ignores that rule and asks only for filled fields.
    host->type(Query::byId("RegisterPasswordField"), "1234567");
    EXPECT_TRUE(host->exists(Query::bySymbol("circle")));
    host->type(Query::byText("邮箱"), "r@example.org");
    EXPECT_FALSE(disabled("RegisterButton")) << "the length is the model's to judge";
    host->type(Query::byId("RegisterPasswordField"), "12345678");
    EXPECT_TRUE(host->exists(Query::bySymbol("checkmark.circle.fill")));

    model->goToForgotPassword();
    // Set after entering the step, so the value holds whatever entering does to the address. "r"
    // is no email address, so no code can be requested for it.
    model->email = "r";
    host->settle();
    EXPECT_TRUE(disabled("发送验证码"));
    // The phase is forced without sending a mail. The line still reads #01, which agrees with
    // otpIssueLine() never going below one.
    model->forgotPasswordPhase = Phase::otpInput;
    model->isBusy = true;
    host->settle();
    EXPECT_TRUE(shows("验证码邮件 #01"));
    host->type(Query::byId("ForgotPasswordOTPField"), "12345");
    EXPECT_TRUE(disabled("验证"));
    host->type(Query::byId("ForgotPasswordOTPField"), "123456");
    EXPECT_FALSE(disabled("验证")) << "a local check, whatever the busy flag";
    // Asking for another code is held back by the busy flag, unlike the check of the digits.
    EXPECT_TRUE(disabled("重新发送"));
    // The code was never issued, yet the phase moves on at once: this button tests only the form
    // of the code.
    ASSERT_TRUE(tap("验证"));
    EXPECT_EQ(model->forgotPasswordPhase.get(), Phase::newPassword);
    model->isBusy = false;
    host->settle();
    EXPECT_TRUE(disabled("设置新密码"));
    host->type(Query::byId("ForgotPasswordNewField"), "x");
    EXPECT_FALSE(disabled("设置新密码"));
}

// Mounts the unlock screen with the fixture's session in the environment. The router is not put
// there but handed to the view, and starts at unlock so that a successful unlock shows as a change
// to main.
class UnlockScreenTest : public OnboardingTest, protected ScreenProbe {
protected:
    void open() {
        ui::EnvironmentValues env;
        env.objects.push_back({typeid(ZunoSession), session});
        router->entry = AppRouter::Entry::unlock;
        screen = std::make_shared<UnlockIdentityView>(router);
        host = std::make_unique<ui::TestHost>(screen, env);
    }
    // Runs one attempt from typing to result. The state during the work is checked right after the
    // tap, before the host runs on, so unlocking must not finish inside the tap. The wait allows
    // 30 s for the work. A failed ASSERT here leaves only this helper; the calling test goes on.
    void unlockWith(const std::string& passphrase) {
        host->type(Query::byText("密语"), passphrase);
        ASSERT_TRUE(host->tap(Query::byId("解锁")));
        EXPECT_TRUE(screen->model()->isUnlocking.get());
        EXPECT_TRUE(host->exists(Query::byId("正在解锁…")));
        EXPECT_TRUE(host->get(Query::byText("密语")).disabled);
        ASSERT_TRUE(host->runUntil([&] { return !screen->model()->isUnlocking.get(); }, 30s));
        host->settle();
    }

    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>();
    std::shared_ptr<UnlockIdentityView> screen;
    // Declared last and therefore destroyed first, so the host goes before its screen and router
    // references are released.
    std::unique_ptr<ui::TestHost> host;
};

TEST(UnlockIdentityViewText, ErrorCodesToTexts) {
    EXPECT_EQ(UnlockIdentityView::errorText("wrong_passphrase"), "密语错误，请重试。");
    EXPECT_EQ(UnlockIdentityView::errorText("passphrase_empty"), "请输入密语。");
    EXPECT_EQ(UnlockIdentityView::errorText("seed_check_unavailable"), "无法验证密语，请重新登录。");
    EXPECT_EQ(UnlockIdentityView::errorText("unlock_failed"), "解锁失败，请重试。");
    // This code has no wording of its own and shares the general failure text.
    EXPECT_EQ(UnlockIdentityView::errorText("unlock_session_missing"), "解锁失败，请重试。");
}

TEST_F(UnlockScreenTest, WrongThenRightPassphrase) {
    // The base differs from the 500'000 used in the next test, which keeps the ids, and any keys
    // stored under them, apart.
    const auto uid = 400'000 + accounts->nextUserID;
    session->currentUserID = uid;
    // The check value is derived from the passphrase together with the user id, so the id must be
    // the one set on the session; with another id even "1357" would be refused.
    session->serverSeedCheck = E2ECrypto::seedCheck(runTask(E2ECrypto::deriveSeed("1357", uid), kDerivationLimit));
    open();
    EXPECT_TRUE(host->get(Query::byId("解锁")).disabled);
    EXPECT_TRUE(host->exists(Query::bySymbol("lock.open")));
    EXPECT_TRUE(host->exists(Query::byId("UnlockIdentityScreen")));

    unlockWith("2468");
    EXPECT_TRUE(host->exists(Query::byText("密语错误，请重试。")));
    // A failed attempt empties the field, which also turns the button off until new text is typed.
    EXPECT_TRUE(screen->model()->passphrase.get().empty());
    EXPECT_TRUE(host->get(Query::byId("解锁")).disabled) << "nothing to try until something is typed";
    EXPECT_EQ(router->entry.get(), AppRouter::Entry::unlock);

    // The second attempt runs on the same screen, so a failure must leave it ready for another
    // try. No advance() follows, because the entry has to change as soon as unlocking ends.
    unlockWith("1357");
    EXPECT_EQ(router->entry.get(), AppRouter::Entry::main) << "no pause after a successful unlock";
    EXPECT_TRUE(IdentityKeychain::hasPrivateKey(uid));
}

TEST_F(UnlockScreenTest, NoSeedCheckAnywhere) {
    // The test puts no seed check on the session and adds no account for this id, so there is
    // nothing to compare a passphrase with. The attempt must end in its own error, not in the one
    // for a wrong passphrase, and must not open the app.
    session->currentUserID = 500'000 + accounts->nextUserID;
    open();
    unlockWith("1357");
    EXPECT_TRUE(host->exists(Query::byText("无法验证密语，请重新登录。")));
    EXPECT_EQ(router->entry.get(), AppRouter::Entry::unlock);
}

} // namespace
} // namespace zuno::test

/*
 * Runs AccountSecurityStore and ZunoSession against a DevWorld whose mail lands in a mailbox the
 * tests can read. A test signs in, writes the store's input fields, runs one store task to its end
 * and then reads the store's fields for the outcome. What reached the server is checked
 * separately, by call counts per label and by signing in again with a password. The steps of a
 * test build on each other, since the store keeps its inputs, flags and loaded record between
 * tasks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/App/ZunoSession.hpp"
#include "app/Settings/AccountSecurityStore.hpp"
#include "core/Auth/LoginResult.hpp"
#include "core/Network/Api/ConversationRecords.hpp"
#include "tests/app/DevWorldSessions.hpp"

namespace zuno {
namespace {

using test::runTask;
using S = AccountSecurityStore;

class AccountSecurityWorld : public ::testing::Test {
protected:
    // Must stay declared before dev: members are built in declaration order, and dev's initializer
    // passes this mailbox to the receiver.
    std::shared_ptr<test::DevMailbox> mailbox = std::make_shared<test::DevMailbox>();
    dev::DevWorld dev{0, test::DevMailbox::receiver(mailbox)};

    std::shared_ptr<ZunoSession> byCode(const std::string& email) { return test::signInByCode(dev, *mailbox, email, ""); }
    // The login result is dropped here, so a refused login is not reported by this helper. The
    // caller notices it later, for example when the account record does not load.
    std::shared_ptr<ZunoSession> byPassword(const std::string& login, const std::string& password) {
        auto session = test::devSession(dev);
        runTask(session->loginWithPassword(login, password));
        return session;
    }
    // Tries the password on a session of its own. Both ways a login can fail count as false: a
    // result other than Success, and an exception.
    bool passwordSignsIn(const std::string& login, const std::string& password) {
        try {
            auto session = test::devSession(dev);
            auto result = runTask(session->loginWithPassword(login, password));
            return result.as<LoginResult::Success>() != nullptr;
        } catch (const std::exception&) {
            return false;
        }
    }
    // Counts run for the whole life of dev, so tests compare with an earlier reading unless they
    // expect the total since the start.
    int calls(const std::string& label) { return dev.accounts().callCount(label); }
};

TEST_F(AccountSecurityWorld, UserNamesAreSavedLowerCasedAndTakenNamesRefused) {
    auto a = byCode("ann@example.org");
    auto store = std::make_shared<S>();
    runTask(store->loadAccountInfo(a));
    ASSERT_TRUE(store->accountInfo.get());
    EXPECT_EQ(store->accountInfo.get()->username, "");

    // Spaces around the name and capitals are both put in on purpose: "  Chat_Fan " has to end up
    // as "chat_fan".
    store->usernameInput = "  Chat_Fan ";
    runTask(store->saveUsername(a));
    EXPECT_TRUE(store->usernameSaved.get());
    EXPECT_EQ(store->usernameInput.get(), "");
    EXPECT_EQ(store->errorMessage.get(), std::nullopt);
    EXPECT_EQ(store->accountInfo.get()->username, "chat_fan") << "the record was loaded again";

    // Refused before the server is asked.
    const int sent = calls("user.set_username");
    // "1abc" breaks the name pattern, so the store answers with its own pattern text and the call
    // count stays where it was.
    store->usernameInput = "1abc";
    runTask(store->saveUsername(a));
    EXPECT_EQ(store->errorMessage.get(), std::string(S::usernamePatternText));
    EXPECT_EQ(calls("user.set_username"), sent);

    auto b = byCode("bob@example.org");
    auto other = std::make_shared<S>();
    // The second account asks for the same name in capitals. It collides with "chat_fan" only
    // because names are compared in lower case.
    other->usernameInput = "CHAT_FAN";
    runTask(other->saveUsername(b));
    EXPECT_FALSE(other->usernameSaved.get());
    EXPECT_EQ(other->errorMessage.get(), std::string(S::usernameRefusedText));
    EXPECT_EQ(other->usernameInput.get(), "CHAT_FAN") << "the input stays for a correction";
}

TEST_F(AccountSecurityWorld, AnEmailIsVerifiedWithTheCodeTheServerSent) {
    // The account is added directly with a password, so signing in needs no mailed code and the
    // address is still unverified when the test begins.
    dev.accounts().addUser("cat@example.org", "first-password");
    auto session = byPassword("cat@example.org", "first-password");
    auto store = std::make_shared<S>();
    runTask(store->loadAccountInfo(session));
    ASSERT_TRUE(store->accountInfo.get());
    ASSERT_FALSE(store->accountInfo.get()->emailVerified);

    runTask(store->sendVerifyEmailOTP(session));
    ASSERT_TRUE(store->verifyEmailOTPSent.get()) << store->errorMessage.get().value_or("");
    const auto code = mailbox->codeFor("cat@example.org");
    // Picks a code that is sure to be wrong: "000000", unless that happens to be the real one, in
    // which case "111111".
    store->verifyEmailOTP = code == "000000" ? "111111" : "000000";
    runTask(store->confirmVerifyEmail(session));
    EXPECT_EQ(store->errorMessage.get(), std::string(S::codeRefusedText));
    // The flag stays set after a refusal, so the store still counts a code as sent.
    EXPECT_TRUE(store->verifyEmailOTPSent.get());

    // The refused attempt spent nothing the user can see; a fresh code goes through.
    runTask(store->sendVerifyEmailOTP(session));
    // The mailbox is read again after the second request, because the code read earlier belongs to
    // the first one.
    store->verifyEmailOTP = mailbox->codeFor("cat@example.org");
    runTask(store->confirmVerifyEmail(session));
    EXPECT_TRUE(store->isEmailVerified.get());
    EXPECT_FALSE(store->verifyEmailOTPSent.get());
    // The loaded record has to agree with the store's own isEmailVerified flag, not just the flag
    // alone.
    EXPECT_TRUE(store->accountInfo.get()->emailVerified);
}

TEST_F(AccountSecurityWorld, NoCodeIsAskedForWithoutAnAddress) {
    auto session = test::devSession(dev);
    // An account registered by user name has no email address, which is the case this test needs.
    runTask(session->registerWithUsername("plain_user", "password-1"));
    auto store = std::make_shared<S>();
    runTask(store->sendVerifyEmailOTP(session));
    EXPECT_FALSE(store->verifyEmailOTPSent.get()) << "nothing loaded yet";
    runTask(store->loadAccountInfo(session));
    ASSERT_TRUE(store->accountInfo.get());
    // Read after the first attempt, so the comparison covers only the attempt made with a loaded
    // record that has no address.
    const int before = calls("user.request_email_otp");
    runTask(store->sendVerifyEmailOTP(session));
    EXPECT_EQ(calls("user.request_email_otp"), before);
    EXPECT_FALSE(store->verifyEmailOTPSent.get());
}

TEST_F(AccountSecurityWorld, AFirstPasswordThenAChangeThatSurvivesARestart) {
    auto session = byCode("dan@example.org");
    auto store = std::make_shared<S>();
    // No record loaded: the store asks for it before it sets a first password.
    store->changePasswordNew = "first-pass";
    store->changePasswordConfirm = "first-pass";
    runTask(store->changePassword(session));
    EXPECT_TRUE(store->passwordChanged.get()) << store->errorMessage.get().value_or("");
    EXPECT_TRUE(store->accountInfo.get()->hasPassword);
    EXPECT_EQ(store->changePasswordNew.get(), "");
    // One call in total: loading the record first must not lead to a second set_password.
    EXPECT_EQ(calls("user.set_password"), 1);
    EXPECT_TRUE(passwordSignsIn("dan@example.org", "first-pass"));

    // The server never lets set_password replace a password.
    EXPECT_ANY_THROW(runTask(session->setPassword("sneaky-pass")));
    // The throw alone would not show that the password was left as it was, so the refused one is
    // also tried at sign-in.
    EXPECT_FALSE(passwordSignsIn("dan@example.org", "sneaky-pass"));

    // Still true from the first change. Without clearing it, the check after the wrong old
    // password could not tell a new success from the old one.
    store->passwordChanged = false;
    store->changePasswordOld = "wrong-old-pass";
    store->changePasswordNew = "second-pass";
    store->changePasswordConfirm = "second-pass";
    runTask(store->changePassword(session));
    EXPECT_FALSE(store->passwordChanged.get());
    EXPECT_EQ(store->errorMessage.get(), std::string(S::passwordFailedText));
    // The new password is kept after a failure, so the retry below corrects only the old one.
    EXPECT_EQ(store->changePasswordNew.get(), "second-pass");

    store->changePasswordOld = "first-pass";
    runTask(store->changePassword(session));
    EXPECT_TRUE(store->passwordChanged.get()) << store->errorMessage.get().value_or("");
    EXPECT_TRUE(passwordSignsIn("dan@example.org", "second-pass"));
    // The change must replace the password: "second-pass" signs in and "first-pass" no longer
    // does.
    EXPECT_FALSE(passwordSignsIn("dan@example.org", "first-pass"));

    // The tokens the change handed out were kept: a new process signs in with them.
    auto restarted = test::devSession(dev);
    // restore() gets no login or password, so it can succeed only from tokens that were stored
    // before.
    ASSERT_TRUE(runTask(restarted->restore()));
    auto again = std::make_shared<S>();
    runTask(again->loadAccountInfo(restarted));
    ASSERT_TRUE(again->accountInfo.get()) << again->errorMessage.get().value_or("");
    // The address shows that the restored session belongs to the same account, not just that some
    // session came back.
    EXPECT_EQ(again->accountInfo.get()->email, "dan@example.org");
}

TEST_F(AccountSecurityWorld, WithoutARecordNoPasswordIsSetAndSignOutNeedsNoServer) {
    auto session = byCode("eve@example.org");
    auto store = std::make_shared<S>();
    store->changePasswordNew = "first-pass";
    store->changePasswordConfirm = "first-pass";
    // Stopped after the sign-in and before the change, so the session is valid but the account
    // record cannot be loaded. The store then cannot know whether a password exists and must not
    // try to set one.
    dev.server().stop();
    runTask(store->changePassword(session), std::chrono::seconds(30));
    EXPECT_FALSE(store->passwordChanged.get());
    EXPECT_EQ(store->errorMessage.get(), std::string(S::loadFailedText));
    EXPECT_EQ(calls("user.set_password"), 0);

    // Whether logoutRemote() throws with the server gone is left open. What counts is the local
    // state afterwards: no tokens, and a user ID below 1.
    try {
        runTask(session->logoutRemote(), std::chrono::seconds(30));
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(session->tokens.get().has_value());
    EXPECT_LT(session->currentUserID.get(), 1);
}

} // namespace
} // namespace zuno

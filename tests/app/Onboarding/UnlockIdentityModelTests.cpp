/*
 * Runs the unlock model against a session and the device keychain, checking which seed check a
 * passphrase is compared with and what is left behind afterwards. Each test sets up the session's
 * and the keychain's checks first, then calls attempt, which types the passphrase, runs the unlock
 * to its end and returns the error code.
 */
#include <gtest/gtest.h>

#include "app/Onboarding/UnlockIdentityModel.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "tests/app/App/SessionFixture.hpp"

namespace zuno::test {
namespace {

// A session that only knows who is signed in and the server's seed check; unlocking never
// calls the server.
class UnlockTest : public SessionTest {
protected:
    UnlockTest() {
        // A fresh id per test keeps keychain entries saved under one user from showing up in the
        // next test.
        static std::int64_t nextUser = 300'000;
        userID = nextUser++;
        session->currentUserID = userID;
    }
    Bytes checkOf(const std::string& passphrase) {
        // The seed depends on the user id as well as the passphrase, so a check made here only
        // fits this test's user.
        return E2ECrypto::seedCheck(runTask(E2ECrypto::deriveSeed(passphrase, userID), kDerivationLimit));
    }
    std::optional<std::string> attempt(const std::string& passphrase) {
        model->passphrase = passphrase;
        runTask(model->unlock(session), kDerivationLimit);
        EXPECT_FALSE(model->isUnlocking.get());
        return model->errorMessage.get();
    }

    std::int64_t userID = 0;
    std::shared_ptr<ZunoSession> session = makeSession();
    std::shared_ptr<UnlockIdentityModel> model = std::make_shared<UnlockIdentityModel>();
};

TEST_F(UnlockTest, PreChecksComeBeforeAnyWork) {
    session->currentUserID = 0;
    // The passphrase is empty here too, so this also shows that the missing session is reported
    // first.
    EXPECT_EQ(attempt(""), "unlock_session_missing");
    session->currentUserID = userID;
    EXPECT_EQ(attempt(""), "passphrase_empty");
    // A blank passphrase is not empty: it is derived and then has nothing to be checked against.
    EXPECT_EQ(attempt(" "), "seed_check_unavailable");
    EXPECT_EQ(model->passphrase.get(), " ");
    EXPECT_FALSE(IdentityKeychain::hasPrivateKey(userID));
}

TEST_F(UnlockTest, TheDevicesSeedCheckDecidesOverTheServers) {
    session->serverSeedCheck = checkOf("1111");
    ASSERT_TRUE(IdentityKeychain::saveSeedCheck(checkOf("2222"), userID));
    EXPECT_EQ(attempt("1111"), "wrong_passphrase");
    // A wrong passphrase is cleared from the field, unlike the blank one above, which stays when
    // there was no check to compare with.
    EXPECT_TRUE(model->passphrase.get().empty());
    EXPECT_EQ(attempt("2222"), std::nullopt);
    EXPECT_TRUE(model->unlockSucceeded.get());
}

TEST_F(UnlockTest, AnEmptyDeviceSeedCheckFallsBackToTheServers) {
    ASSERT_TRUE(IdentityKeychain::saveSeedCheck(Bytes{}, userID));
    session->serverSeedCheck = checkOf("123456");
    EXPECT_EQ(attempt("123456"), std::nullopt);
    EXPECT_TRUE(model->unlockSucceeded.get());
    const auto seed = runTask(E2ECrypto::deriveSeed("123456", userID), kDerivationLimit);
    // Success stores the key pair's private half and overwrites the empty device check with the
    // real one.
    EXPECT_EQ(IdentityKeychain::loadPrivateKey(userID), E2ECrypto::deriveIdentityKeyPair(seed).priv);
    EXPECT_EQ(IdentityKeychain::loadSeedCheck(userID), E2ECrypto::seedCheck(seed));
}

} // namespace
} // namespace zuno::test

#include <gtest/gtest.h>

#include "app/Security/IdentityKeychain.hpp"
#include "platform/keychain/SecretStore.hpp"

namespace zuno {
namespace {

// The store outlives a test: every item a test may write is removed afterwards, so the suite
// can run again against the same store.
class IdentityKeychainTest : public ::testing::Test {
protected:
    void TearDown() override {
        const auto store = SecretStore::standard();
        for (const char* service : {"zunora.identity.priv", "zunora.identity.check"})
            for (const char* account : {"7", "8", "70", "-12", "99"}) EXPECT_TRUE(store.remove(service, account));
    }
};

TEST_F(IdentityKeychainTest, ItemsArePerUserAndPerKind) {
    const Bytes key(32, 0xa1), key2(32, 0xa2), check = fromHex("0102030405060708");
    EXPECT_FALSE(IdentityKeychain::hasPrivateKey(7));
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(key, 7));
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(key2, 7)); // replaces
    EXPECT_EQ(IdentityKeychain::loadPrivateKey(7), key2);
    EXPECT_TRUE(IdentityKeychain::hasPrivateKey(7));

    // The account text must match exactly: 7 is not 70.
    EXPECT_EQ(IdentityKeychain::loadPrivateKey(70), std::nullopt);
    // Key and seed check are separate items.
    EXPECT_EQ(IdentityKeychain::loadSeedCheck(7), std::nullopt);
    ASSERT_TRUE(IdentityKeychain::saveSeedCheck(check, 8));
    EXPECT_FALSE(IdentityKeychain::hasPrivateKey(8));
    EXPECT_EQ(IdentityKeychain::loadSeedCheck(8), check);

    ASSERT_TRUE(IdentityKeychain::saveSeedCheck(check, 7));
    IdentityKeychain::deletePrivateKey(7);
    EXPECT_FALSE(IdentityKeychain::hasPrivateKey(7));
    EXPECT_EQ(IdentityKeychain::loadSeedCheck(7), check);
    IdentityKeychain::deletePrivateKey(7); // deleting again is silent
}

TEST_F(IdentityKeychainTest, StoredUnderServiceAndDecimalAccount) {
    const auto store = SecretStore::standard();
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(Bytes(32, 1), -12));
    ASSERT_TRUE(IdentityKeychain::saveSeedCheck(Bytes(8, 2), -12));
    EXPECT_EQ(store.get("zunora.identity.priv", "-12"), Bytes(32, 1));
    EXPECT_EQ(store.get("zunora.identity.check", "-12"), Bytes(8, 2));
    // Loads return what is stored, without a length check; an empty value is present.
    ASSERT_TRUE(store.set("zunora.identity.priv", "99", {}));
    EXPECT_TRUE(IdentityKeychain::hasPrivateKey(99));
    EXPECT_EQ(IdentityKeychain::loadPrivateKey(99), Bytes());
}

} // namespace
} // namespace zuno

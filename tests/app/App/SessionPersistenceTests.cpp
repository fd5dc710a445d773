/*
 * Checks where saved tokens live and how a load finds them: the secret store comes first, and the
 * copy in UserDefaults is read when that gives nothing usable. The tests plant data straight into
 * either store, then compare both the tokens returned and the log lines that tell which path was
 * taken. Both stores are shared by the whole process, so the fixture clears the tokens before and
 * after each test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/App/SessionPersistence.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno {
namespace {

class PersistenceTest : public ::testing::Test {
protected:
    PersistenceTest() { persistence.clearTokens(); }
    ~PersistenceTest() override { persistence.clearTokens(); }
    SessionPersistence persistence;
    // Both strings contain "secret", which is what the leak check searches the log for. The expiry
    // lies 300 past the reference date, and the stored JSON must hold just that 300.
    Tokens tokens{"access-secret", "refresh-secret", Date(referenceDateOffset + 300)};
};

TEST_F(PersistenceTest, SavesOnlyToTheSecretStore) {
    test::LogCapture log;
    persistence.save(tokens);
    // The second save finds the item already there, so the log must show an add and then an
    // update.
    persistence.save(tokens);
    EXPECT_EQ(persistence.loadTokens(), tokens);
    EXPECT_FALSE(UserDefaults::standard().value(SessionPersistence::debugDefaultsKey));
    auto raw = SecretStore::standard().get(SessionPersistence::service, SessionPersistence::account);
    ASSERT_TRUE(raw);
    auto json = nlohmann::json::parse(raw->begin(), raw->end());
    EXPECT_EQ(json["accessExpiresAt"], 300);
    auto lines = log.lines();
    EXPECT_EQ(lines[0], "[persistence] save: Keychain add status=0 (OK)");
    EXPECT_EQ(lines[1], "[persistence] save: Keychain update status=0 (OK)");
    for (const auto& l : lines) EXPECT_EQ(l.find("secret"), std::string::npos) << l;

    persistence.clearTokens();
    EXPECT_FALSE(persistence.loadTokens());
    EXPECT_TRUE(log.contains("[persistence] loadTokens: UserDefaults MISS → nil"));
}

TEST_F(PersistenceTest, OldMirrorIsMovedIntoTheSecretStore) {
    UserDefaults::standard().set(SessionPersistence::debugDefaultsKey, tokens.encodeJSON());
    test::LogCapture log;
    EXPECT_EQ(persistence.loadTokens(), tokens);
    EXPECT_TRUE(log.contains("[persistence] loadTokens: keychain status=-25300"));
    EXPECT_TRUE(log.contains("[persistence] loadTokens: UserDefaults HIT"));
    EXPECT_FALSE(UserDefaults::standard().value(SessionPersistence::debugDefaultsKey));
    // The mirror is gone by now, so this load can succeed only from the secret store.
    EXPECT_EQ(persistence.loadTokens(), tokens);
    EXPECT_TRUE(log.contains("[persistence] loadTokens: keychain HIT"));
}

TEST_F(PersistenceTest, UndecodableItemFallsBackToTheMirror) {
    // The item exists but can't be decoded: the store reports status 0, yet the load must go on to
    // the mirror. With the mirror empty it returns nothing; once one is planted, the same call
    // returns its tokens.
    SecretStore::standard().set(SessionPersistence::service, SessionPersistence::account, bytesOf("not json"));
    test::LogCapture log;
    EXPECT_FALSE(persistence.loadTokens());
    EXPECT_TRUE(log.contains("[persistence] loadTokens: keychain status=0"));
    UserDefaults::standard().set(SessionPersistence::debugDefaultsKey, tokens.encodeJSON());
    EXPECT_EQ(persistence.loadTokens(), tokens);
}

} // namespace
} // namespace zuno

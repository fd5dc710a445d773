/*
 * Runs the account side of ZunoSession against the fake server: signing in by email code, Apple
 * token, password or seeded role, changing the password, and signing out. After each step the
 * tests compare what the session holds in memory, what was saved on the device and whether a
 * client is wired, since these must agree. The device context, the seed reply decoder and the
 * endpoint check are called directly as static functions. The seeding tests are built only with
 * ZUNO_TEST_HOOKS.
 */
#include <set>

#include "app/Security/IdentityKeychain.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "tests/app/App/SessionFixture.hpp"

namespace zuno::test {
namespace {

using AccountTest = SessionTest;

// Waits for the request to finish before reading the code back from the fake accounts, so there is
// one to dereference.
std::string codeFor(ZunoSession& session, FakeAccountState& accounts, const std::string& email) {
    runTask(session.requestEmailOTP(email));
    return *accounts.lastCode(email);
}

TEST_F(AccountTest, EmailCodeLoginRecordsIdentityAndWires) {
    const auto uid = addAccount("code@example.org");
    {
        // The block ends the lock before the login starts; held longer, it could stall the account
        // routes, which work on the same state.
        std::lock_guard lock(accounts->mutex);
        accounts->users[uid].identityInitializedAt = 1650000000;
        accounts->users[uid].seedCheck = Bytes{1, 2, 3};
    }
    auto session = makeSession();
    runTask(session->login("code@example.org", codeFor(*session, *accounts, "code@example.org"),
                           ZunoSession::currentDeviceContext()));
    EXPECT_EQ(session->currentUserID.get(), uid);
    EXPECT_EQ(session->identityInitializedAt.get(), 1650000000);
    EXPECT_EQ(session->serverSeedCheck.get(), (Bytes{1, 2, 3}));
    EXPECT_EQ(UserDefaults::standard().number(ZunoSession::identityInitKey), 1650000000);
    // The seed check has to land in two places, the session's own value and the keychain entry for
    // this user id.
    EXPECT_EQ(IdentityKeychain::loadSeedCheck(uid), (Bytes{1, 2, 3}));
    ASSERT_TRUE(session->tokens.get());
    EXPECT_EQ(SessionPersistence{}.loadTokens(), session->tokens.get());
    EXPECT_TRUE(session->zuno.get());
}

TEST_F(AccountTest, WrongCodeChangesNothing) {
    addAccount("wrong@example.org");
    auto session = makeSession();
    runTask(session->requestEmailOTP("wrong@example.org"));
    EXPECT_THROW(runTask(session->login("wrong@example.org", "000000", ZunoSession::currentDeviceContext())), ZunoError);
    EXPECT_FALSE(session->tokens.get());
    EXPECT_EQ(session->currentUserID.get(), 0);
    EXPECT_FALSE(SessionPersistence{}.loadTokens());
}

TEST_F(AccountTest, AppleConflictReturnsWithoutSigningIn) {
    accounts->addSocialConflict("apple", "apple-token", {"merge-1", "Nick", "apple", 0});
    auto session = makeSession();
    auto result = runTask(session->loginWithApple("apple-token"));
    // A conflict is an ordinary result, not an exception: the caller gets the merge token, and
    // neither tokens nor an identity time may be recorded.
    auto conflict = result.as<LoginResult::Conflict>();
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->mergeToken, "merge-1");
    EXPECT_FALSE(session->tokens.get());
    EXPECT_FALSE(UserDefaults::standard().value(ZunoSession::identityInitKey));
}

TEST_F(AccountTest, PasswordChangeSavesWithoutRewiring) {
    addAccount("pw@example.org");
    auto session = makeSession();
    runTask(session->loginWithPassword("pw@example.org", "pw-pw@example.org"));
    // Kept to compare pointers at the end: the access token must change while the very same client
    // stays in use. A rewiring would put another client here.
    auto client = session->zuno.get();
    auto before = *session->tokens.get();
    runTask(session->changePassword("pw-pw@example.org", "new-password"));
    EXPECT_NE(session->tokens.get()->access, before.access);
    EXPECT_EQ(SessionPersistence{}.loadTokens(), session->tokens.get());
    EXPECT_EQ(session->zuno.get(), client);
}

// Remote sign-out happens locally first; the server call still carries the old bearer.
TEST_F(AccountTest, RemoteLogoutUsesTheOldBearer) {
    addAccount("remote@example.org");
    auto session = makeSession();
    runTask(session->loginWithPassword("remote@example.org", "pw-remote@example.org"));
    // Copied before signing out, because the session's tokens are empty afterwards and the bearer
    // could no longer be compared.
    const auto access = session->tokens.get()->access;
    runTask(session->logoutRemote());
    EXPECT_FALSE(session->tokens.get());
    EXPECT_EQ(accounts->callCount("user.logout"), 1);
    bool sawBearer = false;
    for (const auto& r : server.received())
        if (r.envelope.action == "logout") sawBearer = r.bearer == access;
    EXPECT_TRUE(sawBearer);

    // Unreachable server: signed out all the same, the error reaches the caller.
    auto offline = makeSession();
    // Wired straight from issued tokens, without a login call. The logout route is replaced only
    // now, since the first half needed the working one.
    runTask(offline->wire(issue(addAccount("unreach@example.org"))));
    server.handle("user", "logout", [](const FakeRequest&) { return FakeReply::http(503); });
    EXPECT_THROW(runTask(offline->logoutRemote()), ZunoError);
    EXPECT_FALSE(offline->tokens.get());
}

TEST_F(AccountTest, DeviceContextKeepsItsID) {
    // With no stored id the first call has to create one, and the second must read that same id
    // back.
    UserDefaults::standard().remove(ZunoSession::deviceIDKey);
    auto first = ZunoSession::currentDeviceContext();
    auto second = ZunoSession::currentDeviceContext();
    EXPECT_EQ(first.deviceID.size(), 36u);
    EXPECT_EQ(first.deviceID, second.deviceID);
    EXPECT_FALSE(first.deviceName.empty());

    struct Case {
        std::map<std::string, std::string> info;
        std::string version;
    };
    // The short version wins over the build number, which wins over "0": with "2.1" and "77" the
    // result is "2.1", with "77" alone it is "77", and an empty bundle gives "0".
    for (const auto& c : {Case{{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "77"}}, "2.1"},
                          Case{{{"CFBundleVersion", "77"}}, "77"}, Case{{}, "0"}}) {
        EXPECT_EQ(ZunoSession::currentDeviceContext(AppBundle{c.info}).appVersion, c.version);
    }
}

#ifdef ZUNO_TEST_HOOKS
TEST_F(AccountTest, SeedLoginSignsInTheRoleUser) {
    auto session = makeSession();
    runTask(session->loginForUITest("B"));
    ASSERT_TRUE(session->zuno.get());
    std::lock_guard lock(accounts->mutex);
    std::set<std::string> names;
    for (const auto& [id, u] : accounts->users) names.insert(u.username);
    // The test adds no account itself, and signing in as B must leave A in place too, so that B
    // has a peer.
    EXPECT_TRUE(names.count("zuno_test_B") && names.count("zuno_test_A"));
    for (const auto& [id, u] : accounts->users)
        if (u.username == "zuno_test_B") {
            EXPECT_EQ(session->currentUserID.get(), id);
        }
    // The test login saves nothing.
    EXPECT_FALSE(SessionPersistence{}.loadTokens());
}

// The reply is a count followed by name, id, access token and refresh token for each user. Both
// records here carry the name "u1", so the two collapse into one map entry instead of failing.
TEST(SeedUsersDecode, ReadsTokensAndRejectsShortOrNegative) {
    Bytes ok;
    BinlogCodec::appendInt64(ok, 2);
    for (auto name : {"u1", "u1"}) {
        BinlogCodec::appendString(ok, name);
        BinlogCodec::appendInt64(ok, 5);
        BinlogCodec::appendString(ok, std::string("acc-") + name);
        BinlogCodec::appendString(ok, "ref");
    }
    auto map = ZunoSession::decodeSeedUsersResp(ok);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map["u1"].access, "acc-u1");
    // The reply carries no expiry: the decoder counts one day from now, and the five seconds allow
    // for the time the test takes.
    EXPECT_NEAR(map["u1"].accessExpiresAt.timeIntervalSince(Date::now()), 86'400, 5);

    Bytes negative;
    BinlogCodec::appendInt64(negative, -1);
    // Cuts into the last record, so the data ends before the two announced users are complete.
    Bytes shortData(ok.begin(), ok.end() - 2);
    for (const auto& bad : {negative, shortData}) {
        try {
            ZunoSession::decodeSeedUsersResp(bad);
            // Reached only when the decoder accepts bad data. EXPECT_THROW alone wouldn't let the
            // test look at the reason inside the error.
            ADD_FAILURE() << "decoded";
        } catch (const ZunoError& e) {
            ASSERT_TRUE(e.as<ZunoError::Payload>());
            EXPECT_TRUE(e.as<ZunoError::Payload>()->reason.starts_with("seed-users decode: "));
        }
    }
}

TEST(DevelopmentEndpoint, OnlyTheTwoLoopbackNames) {
    for (auto [url, dev] : {std::pair{"http://localhost:18090/v1/rpc", true}, {"http://127.0.0.1/v1/rpc", true},
                            {"http://[::1]:18090/v1/rpc", false}, {"http://192.168.1.2/v1/rpc", false},
                            {"https://api.zunora.app/v1/rpc", false}, {"/v1/rpc", false}})
        EXPECT_EQ(ZunoSession::isDevelopmentEndpoint(url), dev) << url;
}
#endif

} // namespace
} // namespace zuno::test

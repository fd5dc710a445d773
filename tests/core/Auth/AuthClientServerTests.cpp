/*
 * These tests run the account client over real HTTP against a fake server whose accounts, codes
 * and calls live in one shared state object. The routes change that state as requests arrive,
 * while the tests read it directly, for instance to learn an e-mailed code, or plant users and
 * conflicts in it. Calls go out either through a client without a bearer or through one built
 * around the tokens of an earlier sign-in. `await` yields the result of a call that should
 * succeed, and `zunoErrorOf` the error of one that should fail. Most tests build up one account
 * step by step, so the order of their calls matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Auth/AuthClient.hpp"
#include "core/Network/URLSessionEnvelopeTransport.hpp"
#include "platform/foundation/Log.hpp"
#include "tests/core/Auth/AuthTestSupport.hpp"
#include "tests/support/FakeAccountRoutes.hpp"

namespace zuno {
namespace {

using test::await;
using test::zunoErrorOf;

// The account client over the real HTTP envelope transport against the fake server's "/v1/rpc".
class AuthClientServerTest : public ::testing::Test {
protected:
    // The routes share ownership of `state` with the test, so what a request changes can be read
    // here right after its await. They have to be in place before the first call.
    void SetUp() override { test::installAccountRoutes(server, state); }

    // A client with the bearer of `tokens`, as a wired session builds it.
    std::unique_ptr<AuthClient> signedIn(const Tokens& tokens) {
        // The client gets a transport of its own. Setting the bearer on the fixture's `transport`
        // would sign `anonymous` in too, and the checks that a call without a bearer is refused
        // would lose their meaning.
        auto t = std::make_shared<URLSessionEnvelopeTransport>(server.rpcURL());
        t->setBearer(tokens.access);
        return std::make_unique<AuthClient>(t);
    }

    // Members are initialized in the order they are declared: `transport` asks `server` for its
    // URL and `anonymous` takes `transport`, so these must not be reordered.
    test::FakeServer server;
    std::shared_ptr<test::FakeAccountState> state = std::make_shared<test::FakeAccountState>();
    std::shared_ptr<URLSessionEnvelopeTransport> transport = std::make_shared<URLSessionEnvelopeTransport>(server.rpcURL());
    AuthClient anonymous{transport};
    // The device name matters to the social login below, where it becomes the nickname of a new
    // account.
    DeviceContext device{"dev", "Ann's phone", Platform::iOS, "1.0"};
};

TEST_F(AuthClientServerTest, RegisterLoginAndCodeLogin) {
    auto reg = await(anonymous.registerEmailResult("ann@example.com", "pw-1"));
    const auto* s = reg.as<LoginResult::Success>();
    // A null pointer means the result holds another alternative, so the assertion has to come
    // before the first dereference. `reg` must stay alive as long as `s` is used.
    ASSERT_TRUE(s);
    EXPECT_GT(s->userID, 0);
    // Zero stands for an account that has not published an identity yet; AccountCallsUseTheBearer
    // sees the value turn positive afterwards.
    EXPECT_EQ(s->identityInitializedAt, 0);
    EXPECT_FALSE(s->tokens.access.empty());

    // The same address again is a conflict of the server, reported as a server error.
    EXPECT_EQ(zunoErrorOf(anonymous.registerEmail("ann@example.com", "x")),
              ZunoError::server(409, "user.register_email.staleData"));

    auto login = await(anonymous.loginWithPassword("ann@example.com", "pw-1"));
    ASSERT_TRUE(login.as<LoginResult::Success>());
    EXPECT_EQ(login.as<LoginResult::Success>()->userID, s->userID);
    EXPECT_EQ(zunoErrorOf(anonymous.loginWithPassword("ann@example.com", "wrong")),
              ZunoError::server(403, "user.invalidCredentials"));

    // No account was registered for this address: verifying the code creates one, which is why the
    // user id at the end must differ from Ann's.
    await(anonymous.requestEmailOTP("bob@example.com"));
    auto code = state->lastCode("bob@example.com");
    ASSERT_TRUE(code);
    // One wrong try does not use the code up, so the right code still signs in two lines further
    // on.
    EXPECT_EQ(zunoErrorOf(anonymous.verifyEmailOTPResult("bob@example.com", "000000", device)),
              ZunoError::server(400, "user.invalidCode"));
    auto bob = await(anonymous.verifyEmailOTPResult("bob@example.com", *code, device));
    ASSERT_TRUE(bob.as<LoginResult::Success>());
    EXPECT_NE(bob.as<LoginResult::Success>()->userID, s->userID);
}

// An e-mail code takes a few wrong tries; the last of them spends it, so six digits cannot be
// guessed by trying them all. A new code starts the count again.
TEST_F(AuthClientServerTest, ACodeTakesAFewWrongTriesThenIsSpent) {
    // The limit is read from the fake's state, so the case table follows when it changes. It must
    // exceed one, or the first case would make no wrong try at all.
    const int tries = state->maxCodeTries;
    ASSERT_GT(tries, 1);
    const auto invalid = ZunoError::server(400, "user.invalidCode");
    struct Case {
        const char* email;
        int wrongTries;
        bool signsIn;
    };
    // With a limit of 3, for example, the first address fails twice and then signs in, while the
    // second fails three times and finds its code spent. Separate addresses keep the two counts
    // apart.
    const Case cases[] = {{"one-short@example.com", tries - 1, true}, {"spent@example.com", tries, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        await(anonymous.requestEmailOTP(c.email));
        const auto code = state->lastCode(c.email);
        ASSERT_TRUE(code);
        // The guess has to differ from the real code: if that is "123456" the test sends "654321",
        // otherwise "123456".
        const std::string wrong = *code == "123456" ? "654321" : "123456";
        for (int i = 0; i < c.wrongTries; ++i)
            EXPECT_EQ(zunoErrorOf(anonymous.verifyEmailOTPResult(c.email, wrong, device)), invalid) << "try " << i;
        if (c.signsIn) {
            EXPECT_TRUE(await(anonymous.verifyEmailOTPResult(c.email, *code, device)).as<LoginResult::Success>());
        } else {
            // The right code now gets the same error as a wrong one, so the reply does not tell a
            // spent code from a mistyped one.
            EXPECT_EQ(zunoErrorOf(anonymous.verifyEmailOTPResult(c.email, *code, device)), invalid) << "the code is spent";
            await(anonymous.requestEmailOTP(c.email));
            // This loop runs one time less than the limit, so with 3 it fails twice and leaves the
            // last try to the fresh code. Had the old count carried over, that code would be
            // refused.
            for (int i = 0; i + 1 < tries; ++i) EXPECT_EQ(zunoErrorOf(anonymous.verifyEmailOTPResult(c.email, wrong, device)), invalid);
            const auto fresh = state->lastCode(c.email);
            ASSERT_TRUE(fresh);
            EXPECT_TRUE(await(anonymous.verifyEmailOTPResult(c.email, *fresh, device)).as<LoginResult::Success>())
                << "a new code takes its own tries";
        }
    }
    // A password reset's code is counted the same way.
    state->addUser("reset@example.com", "old");
    // A password reset takes its code from the same request as an e-mail sign-in.
    await(anonymous.requestEmailOTP("reset@example.com"));
    const auto code = state->lastCode("reset@example.com");
    ASSERT_TRUE(code);
    const std::string wrong = *code == "123456" ? "654321" : "123456";
    // These wrong resets use up the whole allowance, so the correct code on the next line must
    // fail as well.
    for (int i = 0; i < tries; ++i) EXPECT_EQ(zunoErrorOf(anonymous.resetPassword("reset@example.com", wrong, "new")), invalid);
    EXPECT_EQ(zunoErrorOf(anonymous.resetPassword("reset@example.com", *code, "new")), invalid);
}

// An Apple token planted as a conflict yields a merge token instead of a session, and handing that
// token back signs in to the existing account. Tokens without a planted conflict simply open new
// accounts.
TEST_F(AuthClientServerTest, SocialConflictAndMerge) {
    const auto existing = state->addUser("ann@example.com", "pw");
    state->addSocialConflict("apple", "apple-id-token", {"merge-xyz", "Ann", "email", existing});

    auto r = await(anonymous.loginWithApple("apple-id-token", device));
    const auto* c = r.as<LoginResult::Conflict>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->mergeToken, "merge-xyz");
    EXPECT_EQ(c->nickname, "Ann");
    EXPECT_EQ(c->provider, "email");

    // The merge answers with the whole sign-in of the account merged into, its identity included.
    {
        // The server's routes work on the same state, so a direct write takes its mutex. The inner
        // block releases it before the next await; a route needing the lock would otherwise wait
        // for this thread while this thread waits for the reply.
        std::lock_guard lock(state->mutex);
        state->users[existing].identityInitializedAt = 1'700'000'000;
        state->users[existing].seedCheck = fromHex("0102030405060708");
    }
    // The client without a bearer can merge, because the merge token alone identifies the pending
    // sign-in.
    const auto merged = await(anonymous.mergeAccount(c->mergeToken));
    const auto* m = merged.as<LoginResult::Success>();
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->tokens.access.empty());
    EXPECT_EQ(m->userID, existing);
    EXPECT_EQ(m->identityInitializedAt, 1'700'000'000);
    EXPECT_EQ(m->seedCheck, fromHex("0102030405060708"));

    // A new social identity gets a fresh account, named with the device name.
    auto fresh = await(anonymous.loginWithApple("other-token", device));
    ASSERT_TRUE(fresh.as<LoginResult::Success>());
    EXPECT_EQ(state->user(fresh.as<LoginResult::Success>()->userID)->nickname, "Ann's phone");
    auto google = await(anonymous.loginWithGoogle("g-token", device));
    ASSERT_TRUE(google.as<LoginResult::Success>());
}

// A refresh hands out a new pair of tokens and spends the refresh token it was given.
TEST_F(AuthClientServerTest, RefreshRotatesAndRefusesSpentTokens) {
    auto reg = await(anonymous.registerUsername("ann", "pw"));
    const Tokens first = reg.as<LoginResult::Success>()->tokens;
    Tokens second = await(anonymous.refresh(first.refresh));
    EXPECT_NE(second.access, first.access);
    EXPECT_NE(second.refresh, first.refresh);
    // A spent refresh token is an auth refusal.
    EXPECT_EQ(zunoErrorOf(anonymous.refresh(first.refresh)), ZunoError::auth(AuthError::tokenInvalid()));
    // One accepted and one refused refresh make two calls: the refusal came from the server, and
    // the client did not retry it.
    EXPECT_EQ(state->callCount("user.refresh"), 2);
}

TEST_F(AuthClientServerTest, AccountCallsUseTheBearer) {
    auto reg = await(anonymous.registerEmailResult("ann@example.com", "pw"));
    const auto* s = reg.as<LoginResult::Success>();
    auto client = signedIn(s->tokens);

    // Without a bearer the server refuses.
    EXPECT_EQ(zunoErrorOf(anonymous.accountInfo()), ZunoError::auth(AuthError::tokenInvalid()));

    const Bytes pub(32, 0x11), check = fromHex("0102030405060708");
    await(client->initializeIdentity(pub, check));
    EXPECT_EQ(await(client->getPublicKey(s->userID)), pub);
    // An unknown user id is an empty optional, not an error.
    EXPECT_EQ(await(client->getPublicKey(424242)), std::nullopt);
    EXPECT_EQ(zunoErrorOf(client->initializeIdentity(Bytes(32, 0x22), check)),
              ZunoError::server(409, "identity.init.staleData"));
    // Asked so, the refusal says which identity the account keeps.
    const auto published = await(client->initializeIdentityUnlessPublished(Bytes(32, 0x22), fromHex("0909")));
    ASSERT_TRUE(published);
    // The reply carries the check stored first, not the "0909" just sent, so a caller can compare
    // it with its own.
    EXPECT_EQ(published->seedCheck, check);
    EXPECT_EQ(published->initializedAt, state->user(s->userID)->identityInitializedAt);
    EXPECT_EQ(await(client->getPublicKey(s->userID)), pub) << "the identity is never replaced";

    // A later login reports the published identity.
    auto again = await(anonymous.loginWithPassword("ann@example.com", "pw"));
    EXPECT_GT(again.as<LoginResult::Success>()->identityInitializedAt, 0);
    EXPECT_EQ(again.as<LoginResult::Success>()->seedCheck, check);

    await(client->updateMe("Ann", "https://cdn.example.com/a.png", "hi"));
    await(client->setUsername("ann_1"));
    // The account info arrives as raw bytes, so the test just searches them for the new username.
    Bytes info = await(client->accountInfo());
    EXPECT_NE(std::string(info.begin(), info.end()).find("ann_1"), std::string::npos);
    EXPECT_EQ(state->user(s->userID)->bio, "hi");

    // Changing the password returns new tokens and revokes the old bearer. `client` still holds
    // the old one, hence the second client built from `changed`.
    Tokens changed = await(client->changePassword("pw", "pw-2"));
    EXPECT_EQ(zunoErrorOf(client->logout()), ZunoError::auth(AuthError::tokenInvalid())); // old bearer revoked
    auto changedClient = signedIn(changed);
    await(changedClient->logout());
    EXPECT_EQ(zunoErrorOf(changedClient->accountInfo()), ZunoError::auth(AuthError::tokenInvalid()));
}

// Here the HTTP request itself fails, with no envelope status to read. The kind is then the plain
// "http" instead of one built from route and action, except that 401 still becomes the token
// error.
TEST_F(AuthClientServerTest, HttpFailuresArriveAsZunoErrors) {
    server.handle("user", "account_info", [](const test::FakeRequest&) { return test::FakeReply::http(502); });
    EXPECT_EQ(zunoErrorOf(anonymous.accountInfo()), ZunoError::server(502, "http"));
    server.handle("user", "logout", [](const test::FakeRequest&) { return test::FakeReply::http(401); });
    EXPECT_EQ(zunoErrorOf(anonymous.logout()), ZunoError::auth(AuthError::tokenInvalid()));
}

TEST_F(AuthClientServerTest, LoginAndRefreshLeaveNoSecretInTheLog) {
    std::mutex m;
    std::vector<std::string> lines;
    // The sink holds references to `m` and `lines`, and may be called from another thread, hence
    // the lock.
    setLogSink([&](const std::string& line) {
        std::lock_guard lock(m);
        lines.push_back(line);
    });
    const std::string password = "hunter2-Password";
    auto reg = await(anonymous.registerEmailResult("carol@example.com", password));
    auto login = await(anonymous.loginWithPassword("carol@example.com", password));
    const Tokens tokens = login.as<LoginResult::Success>()->tokens;
    Tokens refreshed = await(anonymous.refresh(tokens.refresh));
    await(anonymous.requestEmailOTP("carol@example.com"));
    const std::string code = state->lastCode("carol@example.com").value_or("missing");
    await(anonymous.verifyEmailOTPResult("carol@example.com", code, device));
    // A failing refresh with a spent token too.
    zunoErrorOf(anonymous.refresh(tokens.refresh));
    // The sink is removed before the check, and before the locals it refers to go out of scope.
    setLogSink(nullptr);

    const std::vector<std::string> secrets = {password, tokens.access, tokens.refresh, refreshed.access,
                                              refreshed.refresh, code, "secretA", "secretR"};
    std::lock_guard lock(m);
    for (const auto& line : lines)
        for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

} // namespace
} // namespace zuno

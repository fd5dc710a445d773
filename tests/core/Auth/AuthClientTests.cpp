/*
 * These tests check the account client without a server: a scripted transport records the request
 * envelopes and returns, or throws, what the test prepared. Request ids come from a counter in the
 * fixture, so the id of the next call is known beforehand. The tests follow a call in both
 * directions, from arguments to the exact payload bytes, and from status and body to a result or a
 * `ZunoError`. A prepared reply stays in place until it is replaced, so several calls in a row may
 * meet the same one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/Auth/AuthClient.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "tests/core/Auth/AuthTestSupport.hpp"
#include "tests/support/JoinedBytes.hpp"

namespace zuno {
namespace {

using test::await;
using test::ScriptedTransport;
using test::zunoErrorOf;

// Strings travel as a length followed by their bytes, so an empty string still takes one byte,
// 0x00, and is not left out.
Bytes str(std::string_view s) { return BinlogCodec::encodeString(s); }
// A named value: GCC 12 mishandles a braced temporary inside a co_await expression.
const DeviceContext noDevice{};

// userID 77, tokens "A"/"R", identity time 1700000000, seed check 01..08.
Bytes loginResp(bool withSeedCheck = true) {
    // The order is fixed: user id, access token, refresh token, identity time, seed check. The
    // decoders read the fields one after another, so moving one here breaks the tests that decode
    // this body.
    Bytes out = test::concat({BinlogCodec::encodeInt64(77), str("A"), str("R"), BinlogCodec::encodeInt64(1700000000)});
    // Without this last field the body ends too early, which the decoders report as an unexpected
    // end instead of assuming an empty check.
    if (withSeedCheck) out = test::concat({out, BinlogCodec::encodeBytes(fromHex("0102030405060708"))});
    return out;
}

// The fixture joins a client to a scripted transport and a predictable id source. The client is
// declared last because its initializer uses the transport and captures the fixture for `nextID`.
class AuthClientTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    // The id source returns this value and then raises it, so reading it just before a call gives
    // the id that call will carry: the first request gets 41 and leaves 42.
    std::uint64_t nextID = 41;
    AuthClient client{transport, [this] { return nextID++; }};
    DeviceContext device{"dev-1", "Ann's phone", Platform::iOS, "1.0"};

    void answer(std::int32_t status, Bytes data) {
        // The status and body are captured by value, so the reply outlives this call and can be
        // given repeatedly. Its id is 0 and does not match the request; the client does not
        // compare them.
        transport->reply = [status, data](const RequestEnvelope&) { return ResponseEnvelope{0, status, 0, data}; };
    }
};

TEST_F(AuthClientTest, EveryCallSendsItsRouteActionAndPayload) {
    // One reply serves the whole table: the calls that decode a sign-in need a readable body, and
    // the others succeed with it as well.
    answer(200, loginResp());
    const Bytes pub(32, 0xab);
    // `data` is the payload expected on the wire. `call` wraps the client call in a `Task<void>`
    // that drops the result, so calls with different return types fit in one table.
    struct Row {
        const char* route;
        const char* action;
        Bytes data;
        std::function<Task<void>(AuthClient&, const DeviceContext&)> call;
    };
    // Some expected bytes are worth a look. The Apple login with an empty token sends 0x00, the
    // device name, and 0x00 for an empty last string, while the Google login and the e-mail code
    // send nothing of the device. In the identity row 0x20 is the length 32 of the key, and the
    // final 0x00 is the empty seed check. User id -3 becomes 0x05, since zigzag coding maps a
    // negative n to -2n-1, here 6-1.
    const std::vector<Row> rows = {
        {"user", "login_apple", test::concat({Bytes{0x00}, str("Ann's phone"), Bytes{0x00}}),
         [](AuthClient& c, const DeviceContext& d) -> Task<void> { co_await c.loginWithApple("", d); }},
        {"user", "login_google", str("g-tok"),
         [](AuthClient& c, const DeviceContext& d) -> Task<void> { co_await c.loginWithGoogle("g-tok", d); }},
        {"user", "register_email", test::concat({str("a@b.c"), str("pw")}),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.registerEmailResult("a@b.c", "pw"); }},
        {"user", "register_email", test::concat({str("a@b.c"), str("pw")}),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.registerEmail("a@b.c", "pw"); }},
        {"user", "register_username", test::concat({str("ann"), str("pw")}),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.registerUsername("ann", "pw"); }},
        {"user", "login_password", test::concat({str("a@b.c"), str("pw")}),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.loginWithPassword("a@b.c", "pw"); }},
        {"user", "request_email_otp", str("a@b.c"),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.requestEmailOTP("a@b.c"); }},
        {"user", "request_email_otp", str("a@b.c"),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.requestVerifyEmailOTP("a@b.c"); }},
        {"user", "verify_email_otp", test::concat({str("a@b.c"), str("123456")}),
         [](AuthClient& c, const DeviceContext& d) -> Task<void> { co_await c.verifyEmailOTPResult("a@b.c", "123456", d); }},
        {"user", "verify_email_otp", test::concat({str("a@b.c"), str("123456")}),
         [](AuthClient& c, const DeviceContext& d) -> Task<void> { co_await c.verifyEmailOTP("a@b.c", "123456", d); }},
        {"user", "merge_account", str("merge-1"),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.mergeAccount("merge-1"); }},
        {"user", "refresh", str("R0"), [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.refresh("R0"); }},
        {"user", "set_password", str("new"),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.setPassword("new"); }},
        {"user", "change_password", test::concat({str("old"), str("new")}),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.changePassword("old", "new"); }},
        {"user", "reset_password", test::concat({str("a@b.c"), str("999"), str("new")}),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.resetPassword("a@b.c", "999", "new"); }},
        {"user", "verify_email", str("999"),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.verifyEmail("999"); }},
        {"user", "account_info", {}, [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.accountInfo(); }},
        {"user", "update_me", test::concat({str("Ann"), str("https://x/a.png"), str("")}),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.updateMe("Ann", "https://x/a.png", ""); }},
        {"user", "set_username", str("ann"),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.setUsername("ann"); }},
        {"user", "bind_email", test::concat({str("a@b.c"), str("1")}),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.bindEmail("a@b.c", "1"); }},
        {"user", "change_email", test::concat({str("n@b.c"), str("2")}),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.changeEmail("n@b.c", "2"); }},
        {"user", "unbind_social", str("apple"),
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.unbindSocial("apple"); }},
        {"user", "logout", {}, [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.logout(); }},
        {"identity", "init", test::concat({Bytes{0x20}, pub, Bytes{0x00}}),
         [pub](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.initializeIdentity(pub, Bytes()); }},
        {"user", "public_key", Bytes{0x05},
         [](AuthClient& c, const DeviceContext&) -> Task<void> { co_await c.getPublicKey(-3); }},
        {"group", "get_wrapped_key", BinlogCodec::encodeInt64(300),
         [](AuthClient& c, const DeviceContext&) -> Task<void> {
             // The generic call takes a ready payload and passes it on unchanged, with no coding
             // of its own.
             co_await c.dispatchRPC("group", "get_wrapped_key", BinlogCodec::encodeInt64(300));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.route) + "/" + row.action);
        // Clearing the record first lets the size check below prove that the call sent exactly one
        // request.
        transport->sent.clear();
        // This has to be read before the call, which advances the counter.
        const auto id = nextID;
        // The captures of a coroutine lambda live in the lambda object, not in the coroutine. The
        // one that uses `pub` stays valid here because `rows` outlives the await; a temporary
        // function would leave it dangling.
        await(row.call(client, device));
        ASSERT_EQ(transport->sent.size(), 1u);
        const auto& req = transport->sent[0];
        EXPECT_EQ(req.random, id); // one fresh id per call
        EXPECT_EQ(req.route, row.route);
        EXPECT_EQ(req.action, row.action);
        // Comparing hex text makes a failure show readable bytes.
        EXPECT_EQ(toHex(req.data), toHex(row.data));
    }
}

TEST_F(AuthClientTest, LoginRespDecodesIntoResultsAndTokens) {
    answer(200, test::concat({loginResp(), Bytes{0xff, 0x01}})); // trailing bytes are ignored
    // The reply carries no expiry, so the client counts 86400 seconds from its own clock. The
    // moment it used lies between these two readings, which bounds the result without a fixed
    // tolerance.
    const double before = Date::now().timeIntervalSince1970();
    LoginResult r = await(client.loginWithPassword("a", "b"));
    const double after = Date::now().timeIntervalSince1970();
    const auto* s = r.as<LoginResult::Success>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->userID, 77);
    EXPECT_EQ(s->tokens.access, "A");
    EXPECT_EQ(s->tokens.refresh, "R");
    EXPECT_EQ(s->identityInitializedAt, 1700000000);
    EXPECT_EQ(s->seedCheck, fromHex("0102030405060708"));
    const double expiry = s->tokens.accessExpiresAt.timeIntervalSince1970();
    EXPECT_GE(expiry, before + 86400);
    EXPECT_LE(expiry, after + 86400);

    // The same body also serves a refresh, which keeps just the tokens. This call ran after
    // `after` was taken, so the new expiry cannot be earlier than that time plus a day.
    Tokens t = await(client.refresh("R"));
    EXPECT_EQ(t.access, "A");
    EXPECT_GE(t.accessExpiresAt.timeIntervalSince1970(), after + 86400);

    // A fresh account without identity.
    answer(200, test::concat({BinlogCodec::encodeInt64(5), str("a"), str("r"), Bytes{0x00}, Bytes{0x00}}));
    // The last two bytes of this reply are a zero time and an empty seed check. Both fields are
    // present, so this is a valid answer for an account without an identity, unlike a body that
    // stops before them.
    auto fresh = await(client.registerUsername("u", "p"));
    ASSERT_TRUE(fresh.as<LoginResult::Success>());
    EXPECT_EQ(fresh.as<LoginResult::Success>()->identityInitializedAt, 0);
    EXPECT_TRUE(fresh.as<LoginResult::Success>()->seedCheck.empty());
}

// The error names the decoder that failed: "LoginResult" for the sign-in calls in the table,
// "LoginResp" for refresh and password change, which return just tokens.
TEST_F(AuthClientTest, UnreadableRepliesNameTheirDecoder) {
    // This body stops before the identity time. Refresh returns no such field, yet it must still
    // fail, because the whole body is read.
    const Bytes cutAfterRefresh = test::concat({BinlogCodec::encodeInt64(77), str("A"), str("R")});
    const Bytes noSeedCheck = loginResp(false);
    struct Row {
        const char* name;
        Bytes reply;
        std::function<Task<void>(AuthClient&)> call;
        const char* reason;
    };
    // Two rows are broken inside a field. 0x80 has its continuation bit set, so the number needs
    // another byte that is not there. 0x7f announces a string of 127 bytes while just one follows,
    // so the length must be checked against the rest of the body before it is used.
    const std::vector<Row> rows = {
        {"password login", cutAfterRefresh,
         [](AuthClient& c) -> Task<void> { co_await c.loginWithPassword("a", "b"); }, "LoginResult decode: unexpectedEOF"},
        {"apple login", Bytes{}, [](AuthClient& c) -> Task<void> { co_await c.loginWithApple("t", noDevice); },
         "LoginResult decode: unexpectedEOF"},
        {"refresh", cutAfterRefresh, [](AuthClient& c) -> Task<void> { co_await c.refresh("R"); },
         "LoginResp decode: unexpectedEOF"},
        {"change password", noSeedCheck, [](AuthClient& c) -> Task<void> { co_await c.changePassword("o", "n"); },
         "LoginResp decode: unexpectedEOF"},
        {"merge", Bytes{0x80}, [](AuthClient& c) -> Task<void> { co_await c.mergeAccount("m"); },
         "LoginResult decode: unexpectedEOF"},
        {"length past end", test::concat({BinlogCodec::encodeInt64(1), Bytes{0x7f, 'x'}}),
         [](AuthClient& c) -> Task<void> { co_await c.verifyEmailOTPResult("e", "c", noDevice); },
         "LoginResult decode: unexpectedEOF"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        answer(200, row.reply);
        auto e = zunoErrorOf(row.call(client));
        // A call that succeeded gives an empty optional, so this has to stop the test before the
        // dereference.
        ASSERT_TRUE(e);
        EXPECT_EQ(*e, ZunoError::payload(row.reason));
    }
}

TEST_F(AuthClientTest, ConflictsOnSignInsThatMayMeetAnotherAccount) {
    // A conflict body holds three strings in this order: merge token, nickname, provider.
    answer(409, test::concat({str("merge-tok"), str("Ann"), str("apple")}));
    // The password login is included because it reads a 409 in the same way as the two social
    // logins.
    for (int login = 0; login < 3; ++login) {
        LoginResult r = await(login == 0   ? client.loginWithApple("t", device)
                              : login == 1 ? client.loginWithGoogle("t", device)
                                           : client.loginWithPassword("a", "b"));
        const auto* c = r.as<LoginResult::Conflict>();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->mergeToken, "merge-tok");
        EXPECT_EQ(c->nickname, "Ann");
        EXPECT_EQ(c->provider, "apple");
    }

    // The provider is missing here. A 409 with a broken body becomes a decoding error and does not
    // fall back to the plain server error.
    answer(409, test::concat({str("merge-tok"), str("Ann")}));
    auto e = zunoErrorOf(client.loginWithApple("t", device));
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, ZunoError::payload("AccountConflict decode: unexpectedEOF"));

    // Elsewhere 409 is an ordinary server error.
    answer(409, {});
    // Registration also returns a `LoginResult`, but its 409 is not read as a conflict: no merge
    // is offered, and the kind is built from route and action.
    EXPECT_EQ(zunoErrorOf(client.registerEmailResult("a", "b")), ZunoError::server(409, "user.register_email.staleData"));
    EXPECT_EQ(zunoErrorOf(client.dispatchRPC("group", "get_wrapped_key", {})),
              ZunoError::server(409, "group.get_wrapped_key.staleData"));
}

TEST_F(AuthClientTest, AnIdentityRegistrationMeetingAPublishedIdentityReadsIt) {
    // The body of the refusal is the time of the published identity followed by its seed check
    // with a length.
    const Bytes published = test::concat({BinlogCodec::encodeInt64(1700000000), BinlogCodec::encodeBytes(fromHex("0a0b"))});
    answer(200, {});
    // An empty result means that this registration itself went through, so there is no earlier
    // identity to report.
    EXPECT_EQ(await(client.initializeIdentityUnlessPublished(Bytes(32, 1), fromHex("01"))), std::nullopt);
    answer(409, test::concat({published, Bytes{0xff}})); // trailing bytes are ignored
    EXPECT_EQ(await(client.initializeIdentityUnlessPublished(Bytes(32, 1), fromHex("01"))),
              (PublishedIdentity{1700000000, fromHex("0a0b")}));
    // The same 409 reply is still in place, so the two calls differ just in how they read it.
    EXPECT_EQ(zunoErrorOf(client.initializeIdentity(Bytes(32, 1), fromHex("01"))),
              ZunoError::server(409, "identity.init.staleData"))
        << "the plain registration still fails";

    answer(409, {});
    EXPECT_EQ(zunoErrorOf(client.initializeIdentityUnlessPublished(Bytes(32, 1), fromHex("01"))),
              ZunoError::server(409, "identity.init.staleData"))
        << "a refusal that says nothing is a failure";
    // A body that has begun but lacks the seed check is a decoding error, whereas the empty body
    // above stays a server error.
    answer(409, BinlogCodec::encodeInt64(5));
    EXPECT_EQ(zunoErrorOf(client.initializeIdentityUnlessPublished(Bytes(32, 1), fromHex("01"))),
              ZunoError::payload("PublishedIdentity decode: unexpectedEOF"));
    // The special reading belongs to 409; a 500 goes through the ordinary mapping.
    answer(500, {});
    EXPECT_EQ(zunoErrorOf(client.initializeIdentityUnlessPublished(Bytes(32, 1), fromHex("01"))),
              ZunoError::server(500, "identity.init.internal"));
}

// With an empty body the error kind comes from the status, and a body with a reason of its own
// takes precedence over that.
TEST_F(AuthClientTest, StatusesMapToErrors) {
    struct Row {
        std::int32_t status;
        std::string body;
        ZunoError expected;
    };
    // For "user.refresh", 400 becomes "user.refresh.badRequest", while 404 and 413 have fixed
    // kinds that leave the route out. 429 has no word of its own and ends in "unknown", and 503
    // shares "internal" with 500. A JSON body supplies its "kind" field; other text is used as it
    // stands, with the white space around it trimmed. 401 becomes the token error instead of a
    // server error.
    const std::vector<Row> rows = {
        {401, "", ZunoError::auth(AuthError::tokenInvalid())},
        {400, "", ZunoError::server(400, "user.refresh.badRequest")},
        {403, "", ZunoError::server(403, "user.refresh.notSender")},
        {404, "", ZunoError::server(404, "message.notFound")},
        {413, "", ZunoError::server(413, "payload.tooLarge")},
        {429, "", ZunoError::server(429, "user.refresh.unknown")},
        {503, "", ZunoError::server(503, "user.refresh.internal")},
        {500, "{\"kind\":\"refresh.revoked\"}", ZunoError::server(500, "refresh.revoked")},
        {400, "  plain reason \n", ZunoError::server(400, "plain reason")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        answer(row.status, bytesOf(row.body));
        EXPECT_EQ(zunoErrorOf(client.refresh("R")), row.expected);
    }
    // The Apple login applies the same mapping to everything but 409.
    answer(401, {});
    EXPECT_EQ(zunoErrorOf(client.loginWithApple("t", device)), ZunoError::auth(AuthError::tokenInvalid()));
}

TEST_F(AuthClientTest, TransportErrorsPassOrBecomeNetworkErrors) {
    // A `ZunoError` from the transport reaches the caller unchanged, so its kind and its value 3
    // survive.
    transport->reply = [](const RequestEnvelope&) -> ResponseEnvelope { throw ZunoError::timeout(3); };
    EXPECT_EQ(zunoErrorOf(client.logout()), ZunoError::timeout(3));
    // A standard exception is turned into a network error that keeps its message.
    transport->reply = [](const RequestEnvelope&) -> ResponseEnvelope { throw std::runtime_error("connection reset"); };
    EXPECT_EQ(zunoErrorOf(client.accountInfo()), ZunoError::network("connection reset"));
    // A thrown value that is no exception object has no message to pass on, so the test checks
    // just the type of the error.
    transport->reply = [](const RequestEnvelope&) -> ResponseEnvelope { throw 42; };
    auto e = zunoErrorOf(client.accountInfo());
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->is<ZunoError::Network>());
}

TEST_F(AuthClientTest, RepliesReturnedAsTheyCame) {
    // An empty body means the user has no key and becomes an empty optional, not an empty key.
    answer(200, {});
    EXPECT_EQ(await(client.getPublicKey(9)), std::nullopt);
    // Callers that need a key of 32 bytes have to check the length themselves.
    answer(200, Bytes(33, 1)); // not checked here
    EXPECT_EQ(await(client.getPublicKey(9)), Bytes(33, 1));
    answer(200, bytesOf("info"));
    EXPECT_EQ(await(client.accountInfo()), bytesOf("info"));
    // The whole envelope comes back, its id unchecked.
    transport->reply = [](const RequestEnvelope& r) { return ResponseEnvelope{r.random + 1, 200, 7, bytesOf("x")}; };
    // The scripted reply answers with this id plus one. A client that matched ids would refuse it,
    // but `dispatchRPC` hands back the id, status, third field and data as received.
    const auto id = nextID;
    const ResponseEnvelope reply = await(client.dispatchRPC("system", "schema", Bytes()));
    EXPECT_EQ(reply, (ResponseEnvelope{id + 1, 200, 7, bytesOf("x")}));
}

// These helpers are static and need neither transport nor fixture.
TEST(AuthClientDefaults, RandomSourceAndStaticEncoders) {
    auto source = AuthClient::defaultRandomSource();
    // Two draws in a row must differ, since the source supplies the id of each request.
    EXPECT_NE(source(), source());
    EXPECT_EQ(AuthClient::encodeLoginWithApple("t", "n", ""), test::concat({str("t"), str("n"), Bytes{0x00}}));
    EXPECT_EQ(AuthClient::encodeStringScalar(""), Bytes{0x00});
    // The static decoders take the same body as the replies above; one keeps the user id beside
    // the tokens, the other drops it.
    auto [tokens, userID] = AuthClient::decodeLoginRespToTokensAndUserID(loginResp());
    EXPECT_EQ(userID, 77);
    EXPECT_EQ(tokens.refresh, "R");
    EXPECT_EQ(AuthClient::decodeLoginRespToTokens(loginResp()).access, "A");
}

} // namespace
} // namespace zuno

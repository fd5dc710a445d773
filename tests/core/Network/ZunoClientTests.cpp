/*
 * Drives ZunoClient and its two transports against an in-process FakeServer, over WebSocket for
 * calls and HTTP for token refreshes. A test registers handlers by route and action, calls
 * connect(), then makes calls and checks the answer, the captured log lines and what the server
 * received. Client coroutines run on the main executor, which advances while runTask or runUntil
 * is waiting, so a test must keep one of them running for anything to happen. The cases cover
 * timeouts, resending after a lost connection, the refresh after a 401, pushes, cancellation and
 * request ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/Auth/AuthClient.hpp"
#include "core/Messaging/EventBroadcaster.hpp"
#include "core/Network/URLSessionEnvelopeTransport.hpp"
#include "core/Network/WSSTransport.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/ThrownZunoError.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace std::chrono_literals;

namespace {

// Builds the body of a successful refresh. The fields carry no names, so their order is the
// format: moving the two tokens would make the client take the refresh token for the access token.
Bytes loginAnswer(const std::string& access, const std::string& refresh) {
    Bytes out;
    EnvelopeCodec::writeVarint(out, 42);
    EnvelopeCodec::writeBytes(out, bytesOf(access));
    EnvelopeCodec::writeBytes(out, bytesOf(refresh));
    EnvelopeCodec::writeVarint(out, 0);
    EnvelopeCodec::writeBytes(out, {});
    return out;
}

using test::errorOf;

class ZunoClientTest : public ::testing::Test {
protected:
    // Without withAuth the client gets neither an account client nor tokens, so it has nothing to
    // refresh with. With it, the tokens expire an hour from now, which leaves a refusal by the
    // server as the trigger for a refresh. The transport gets the same token as its bearer.
    void connect(std::string token = "tok", bool withAuth = false, std::chrono::milliseconds timeout = 2s) {
        transport = std::make_shared<WSSTransport>(server.wsURL(), token);
        std::shared_ptr<AuthClient> auth;
        std::optional<Tokens> tokens;
        if (withAuth) {
            auth = std::make_shared<AuthClient>(std::make_shared<URLSessionEnvelopeTransport>(server.rpcURL()));
            tokens = Tokens{token, "refresh-1", Date::now().addingTimeInterval(3600)};
        }
        // The send path's own reopen is what these tests look at: a lost connection is not
        // brought back on its own before the test has sent, unless a test asks for it.
        ZunoClientTiming timing{timeout};
        timing.reconnectDelay = reconnectDelay;
        client = std::make_shared<ZunoClient>(transport, nullptr, auth, tokens, nullptr, nullptr,
                                              ZunoClient::defaultRandomSource(), timing);
        runTask(client->onOpen());
    }

    ResponseEnvelope call(std::string route, std::string action, Bytes data = {}) {
        auto c = client;
        // Everything goes in as parameters because a coroutine copies those into its own frame,
        // while captures would stay in the lambda object, which is a temporary here.
        return runTask([](std::shared_ptr<ZunoClient> c, std::string r, std::string a, Bytes d) -> Task<ResponseEnvelope> {
            RequestEnvelope request{c->nextRPCID(), r, a, d};
            co_return co_await c->call(std::move(request));
        }(c, std::move(route), std::move(action), std::move(data)));
    }

    // The client is null in tests that build their own transports. Closing comes first, so that
    // running until idle can drain the work the close leaves behind while the server still exists.
    void TearDown() override {
        if (client) runTask(client->close());
        runUntilIdle();
    }

    // Members are destroyed in reverse order: the client and transport go before the server they
    // talk to, and the log capture goes last. Keep new members on the right side of that order.
    LogCapture logs;
    FakeServer server;
    // connect() copies this into the client's timing, so a test that wants a quick automatic
    // reconnect must lower it before calling connect().
    std::chrono::milliseconds reconnectDelay = std::chrono::hours(1);
    std::shared_ptr<WSSTransport> transport;
    std::shared_ptr<ZunoClient> client;
};

} // namespace

TEST_F(ZunoClientTest, AnswerIsReturnedWithStatusAndCodeUntouched) {
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    server.handle("im", "fail", [](const FakeRequest&) { return FakeReply::status(500, {}, 7); });
    connect();
    auto answer = call("im", "echo", {1, 2, 3});
    EXPECT_EQ(answer.status, 200);
    // A status of 500 comes back from call() as a plain answer; turning it into an error is left
    // to the caller.
    EXPECT_EQ(answer.data, (Bytes{1, 2, 3}));
    auto failed = call("im", "fail");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.code, 7);
    // An entry stays in the pending table only while its call waits, so a count above zero here
    // would mean a leak.
    EXPECT_EQ(client->pendingCallCount(), 0u);
    EXPECT_EQ(server.upgradeBearers(), std::vector<std::string>{"tok"});
    EXPECT_EQ(logs.countStartingWith("[UITEST] readLoop matched RPC response random="), 2u);
}

TEST_F(ZunoClientTest, UnansweredCallTimesOutWithRouteActionAndId) {
    server.handle("im", "slow", [](const FakeRequest&) { return FakeReply::never(); });
    connect("tok", false, 60ms);
    // The id is kept outside the coroutine because the expected error text names it, and the
    // client draws it at run time.
    std::uint64_t id = 0;
    auto err = errorOf([&] {
        runTask([&]() -> Task<void> {
            id = client->nextRPCID();
            RequestEnvelope request{id, "im", "slow", {}};
            co_await client->call(std::move(request));
        }());
    });
    EXPECT_EQ(err, ZunoError::network("rpc timeout route=im action=slow random=" + std::to_string(id)));
    EXPECT_EQ(client->pendingCallCount(), 0u);
}

TEST_F(ZunoClientTest, LateAnswerAfterTimeoutIsDropped) {
    // The timeout leaves the answer to "now" room on a loaded machine (a sanitized build with the
    // whole suite beside it); "late" comes well after it.
    server.handle("im", "late", [](const FakeRequest&) { return FakeReply::ok({9}).after(1000ms); });
    server.handle("im", "now", [](const FakeRequest&) { return FakeReply::ok({1}); });
    connect("tok", false, 400ms);
    EXPECT_TRUE(errorOf([&] { call("im", "late"); }).is<ZunoError::Network>());
    // The condition is never true, so this simply waits while the executor keeps running. The call
    // gave up at about 400 ms and 700 ms more reaches about 1100 ms, past the late answer at 1000
    // ms.
    runUntil([] { return false; }, 700ms);
    EXPECT_EQ(call("im", "now").data, Bytes{1});
    // One matched line, for "now": the late answer found no waiting call and must not be handed to
    // the next one.
    EXPECT_EQ(logs.countStartingWith("[UITEST] readLoop matched RPC response random="), 1u);
}

TEST_F(ZunoClientTest, FailedSendReopensAndRetriesOnceWithOneLogLine) {
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    connect();
    EXPECT_EQ(call("im", "echo", {1}).data, Bytes{1});
    server.dropConnections();
    // Let the client's receive side see the drop, so the next write fails.
    runUntil([] { return false; }, 100ms);
    EXPECT_EQ(call("im", "echo", {2}).data, Bytes{2});
    EXPECT_EQ(logs.countStartingWith("[ZunoClient] RPC send failed route=im action=echo random="), 1u);
    EXPECT_TRUE(logs.contains("; reopening transport and retrying once"));
    // Two upgrades are the first connection and a single reopen; a third would mean the retry
    // opened more than it needed.
    EXPECT_EQ(server.upgradeBearers().size(), 2u);
}

TEST_F(ZunoClientTest, SendThatFailsTwiceFailsAtOnce) {
    // The server refuses every upgrade after the first connection is dropped.
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    connect();
    // The refusal is set before the drop, so no reopen can slip in between. The status is 503
    // because a 401 or 403 would surface as an invalid token instead of a network error.
    server.acceptOnlyBearers({"someone-else"}, 503);
    server.dropConnections();
    runUntil([] { return false; }, 100ms);
    auto start = std::chrono::steady_clock::now();
    auto err = errorOf([&] { call("im", "echo"); });
    // The call timeout is 2 s here, so failing within 1.5 s shows that the error came from the
    // second failed send and not from the timer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    ASSERT_TRUE(err.is<ZunoError::Network>());
    EXPECT_TRUE(err.as<ZunoError::Network>()->reason.starts_with("wss send: ")) << err.what();
}

TEST_F(ZunoClientTest, RefusedUpgradeIsTokenInvalid) {
    for (int status : {401, 403}) {
        FakeServer refusing;
        refusing.acceptOnlyBearers({"good"}, status);
        auto t = std::make_shared<WSSTransport>(refusing.wsURL(), "bad");
        // open() returns without reporting the refusal; the first send is where it surfaces. Both
        // 401 and 403 on the upgrade must read as an invalid token.
        runTask(t->open());
        Bytes frame{1};
        auto err = errorOf([&] { runTask(t->send(frame)); });
        EXPECT_EQ(err, ZunoError::auth(AuthError::tokenInvalid())) << status;
        runTask(t->close());
    }
    EXPECT_EQ(errorOf([&] {
                  // This transport was never opened, so the send has no upgrade to wait for and
                  // fails with its own text.
                  auto t = std::make_shared<WSSTransport>(server.wsURL(), "x");
                  Bytes frame{1};
                  runTask(t->send(frame));
              }),
              ZunoError::network("wss not open"));
}

TEST_F(ZunoClientTest, Answer401RefreshesOnceAndRepeatsUnderAFreshId) {
    std::atomic<int> refreshes = 0;
    server.handle("user", "refresh", [&](const FakeRequest& r) {
        ++refreshes;
        EXPECT_TRUE(r.overHttp);
        return FakeReply::ok(loginAnswer("new-access", "refresh-2"));
    });
    server.handle("im", "who", [](const FakeRequest& r) {
        // For a WebSocket request the bearer is the one its connection was upgraded with, so a
        // repeat succeeds only after the client has reopened with the new token.
        return r.bearer == "new-access" ? FakeReply::ok(bytesOf(r.bearer)) : FakeReply::status(401);
    });
    connect("old-access", true);
    Tokens reported;
    client->setTokensRefreshedHandler([&](const Tokens& t) { reported = t; });

    // Two calls that both meet a 401 share one refresh.
    std::vector<ResponseEnvelope> answers;
    runTask([&]() -> Task<void> {
        using namespace asio::experimental::awaitable_operators;
        auto one = [&]() -> Task<ResponseEnvelope> {
            RequestEnvelope request{client->nextRPCID(), "im", "who", {}};
            co_return co_await client->call(std::move(request));
        };
        // The operator starts both calls and finishes when both have. They are in flight together,
        // so both can meet the 401 before the refresh is answered.
        auto [a, b] = co_await (one() && one());
        answers = {a, b};
    }());
    ASSERT_EQ(answers.size(), 2u);
    for (auto& a : answers) EXPECT_EQ(stringOf(a.data), "new-access");
    EXPECT_EQ(refreshes.load(), 1);
    EXPECT_EQ(reported.access, "new-access");
    EXPECT_EQ(client->tokens()->refresh, "refresh-2");
    // Four WebSocket requests: two refused, two repeats, each under its own id.
    std::set<std::uint64_t> ids;
    for (auto& r : server.received())
        if (!r.overHttp) ids.insert(r.envelope.random);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(server.upgradeBearers().back(), "new-access");
}

TEST_F(ZunoClientTest, RefreshOutcomes) {
    // A refused refresh ends the session; a repeat refused again too; no account client passes the 401 on.
    server.handle("im", "who", [](const FakeRequest&) { return FakeReply::status(401); });
    server.handle("user", "refresh", [](const FakeRequest&) { return FakeReply::status(401); });
    connect("old", true);
    EXPECT_EQ(errorOf([&] { call("im", "who"); }), ZunoError::auth(AuthError::tokenInvalid()));

    server.handle("user", "refresh", [](const FakeRequest&) { return FakeReply::ok(loginAnswer("a2", "r2")); });
    // The refresh works this time, but the repeat meets a 401 again. The client must stop there,
    // or it would refresh and repeat without end.
    EXPECT_EQ(errorOf([&] { call("im", "who"); }), ZunoError::auth(AuthError::tokenInvalid()));

    // A refresh that fails on the server's side is passed on, not turned into a sign-out.
    server.handle("user", "refresh", [](const FakeRequest&) { return FakeReply::http(503); });
    // The handler's 503 reaches the caller, so the client still tries a refresh after the two
    // invalid-token outcomes above.
    EXPECT_EQ(errorOf([&] { call("im", "who"); }), ZunoError::server(503, "http"));
    // connect() overwrites the client pointer and TearDown closes just the one it finds there, so
    // this client has to be closed by hand.
    runTask(client->close());

    connect("old", false);
    EXPECT_EQ(call("im", "who").status, 401);
}

// A connection the server takes back while its tokens ran out: the refused upgrade refreshes them
// once and the client is back with the new access token. A refresh the server refuses too ends the
// tries: only signing in again can help.
TEST_F(ZunoClientTest, AnUpgradeRefusedOnTheWayBackRefreshesTheTokensOnce) {
    std::atomic<int> refreshes = 0;
    server.handle("user", "refresh", [&](const FakeRequest&) {
        ++refreshes;
        return FakeReply::ok(loginAnswer("new-access", "refresh-2"));
    });
    // Has to come before connect(), or the client would keep the one-hour delay and the wait below
    // would run out.
    reconnectDelay = 20ms;
    connect("old-access", true);
    Tokens reported;
    client->setTokensRefreshedHandler([&](const Tokens& t) { reported = t; });
    // Set before the drop, so the old token is refused on the very first attempt to come back.
    server.acceptOnlyBearers({"new-access"});
    server.dropConnections();
    ASSERT_TRUE(runUntil([&] { return client->reconnectCount() == 1; }, 3s));
    EXPECT_EQ(refreshes.load(), 1);
    EXPECT_EQ(reported.access, "new-access");
    EXPECT_EQ(server.upgradeBearers().back(), "new-access");
    EXPECT_TRUE(runUntil([&] { return server.openConnectionCount() == 1; }, 2s));

    server.handle("user", "refresh", [&](const FakeRequest&) {
        ++refreshes;
        return FakeReply::status(401);
    });
    server.acceptOnlyBearers({"newer-access"});
    server.dropConnections();
    ASSERT_TRUE(runUntil([&] { return logs.contains("[ZunoClient] reconnect refused: "); }, 3s));
    // Taken once the refusal is logged. The 200 ms that follow are ten times the 20 ms delay, long
    // enough for further attempts to show up as extra upgrades.
    const auto upgrades = server.upgradeBearers().size();
    runUntil([] { return false; }, 200ms);
    EXPECT_EQ(server.upgradeBearers().size(), upgrades) << "went on trying with tokens the server refuses";
    EXPECT_EQ(refreshes.load(), 2);
    // Still one: the count covers connections that came back, and the second drop ended in a
    // refusal.
    EXPECT_EQ(client->reconnectCount(), 1u);
}

TEST_F(ZunoClientTest, PushesAreToldApartFromAnswers) {
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    connect();
    // open() does not wait for the upgrade; a first answer shows the connection is up.
    EXPECT_EQ(call("im", "echo", {0}).data, Bytes{0});
    // Id 0 marks a push. Status 200 with code 0 has the shape of an object update, but this client
    // was built without a pipeline, so it is dropped. The next two differ in code and in status,
    // and are rejected for their shape.
    server.push({0, 200, 0, {1, 2}});
    server.push({0, 200, 7, {}});
    server.push({0, 500, 0, {}});
    // No call waits under id 999, so this is treated like a malformed frame. The request-shaped
    // frame after it gets its own log line instead.
    server.push({999, 200, 0, {}});
    server.pushRawFrame(EnvelopeCodec::encode({5, "im", "odd", {}}));
    server.pushRawFrame({0xff});
    server.pushRawFrame(bytesOf("ab"), true);
    // A call that still works shows that none of the odd frames stopped the read loop.
    EXPECT_EQ(call("im", "echo", {3}).data, Bytes{3});
    // Nine frames: the two echo answers and the seven pushed in between. Waiting for the count
    // makes sure the log is complete before it is checked.
    ASSERT_TRUE(runUntil([&] { return logs.countStartingWith("[UITEST] readLoop frame_bytes=") >= 9; }, 2s));
    EXPECT_TRUE(logs.contains("[ObjectUpdate][protocol_error] dropped random=0 response: pipeline not configured data_bytes=2"));
    EXPECT_TRUE(logs.contains("[ObjectUpdate][protocol_error] random=0 response is not object update status=200 code=7"));
    EXPECT_TRUE(logs.contains("[ObjectUpdate][protocol_error] random=0 response is not object update status=500 code=0"));
    EXPECT_TRUE(logs.contains("[ObjectUpdate][protocol_error] dropped request-shaped server frame route=im action=odd random=5"));
    EXPECT_EQ(logs.countStartingWith("[UITEST] readLoop dropped malformed frame"), 3u); // 999 answer, ff, "ab"
    EXPECT_EQ(logs.countStartingWith("[UITEST] readLoop matched RPC response random="), 2u);
}

TEST_F(ZunoClientTest, MediaCallExtraDeadline) {
    server.handle("media", "get", [](const FakeRequest&) { return FakeReply::never(); });
    server.handle("media", "fast", [](const FakeRequest&) { return FakeReply::ok({7}).after(10ms); });
    // The ordinary timeout of 5 s is far above the 80 ms deadline below, so the error text must
    // come from the extra deadline, which prints 80 ms as 0.08s.
    connect("tok", false, 5s);
    auto timed = [&](std::string action, std::chrono::milliseconds deadline) {
        return runTask([](std::shared_ptr<ZunoClient> c, std::string a, std::chrono::milliseconds d) -> Task<ResponseEnvelope> {
            RequestEnvelope request{c->nextRPCID(), "media", a, {}};
            co_return co_await c->callWithTimeout(std::move(request), d);
        }(client, action, deadline));
    };
    // The answered call gets a deadline no loaded sanitizer run can reach; the unanswered one the short one.
    EXPECT_EQ(timed("fast", 30s).data, Bytes{7});
    EXPECT_EQ(errorOf([&] { timed("get", 80ms); }), ZunoError::network("rpc timeout after 0.08s"));
    EXPECT_EQ(client->pendingCallCount(), 0u);
}

TEST(RequestIds, WalkPastIdsInUseAndSkipZero) {
    std::vector<std::uint64_t> draws = {0, 0, UINT64_MAX, UINT64_MAX, 7, 7};
    std::size_t i = 0;
    // Each id takes exactly one draw: six values for six ids. A client that drew again on a clash
    // would run past the end of the list, so clashes must be settled by counting upwards.
    ZunoClient client(nullptr, nullptr, nullptr, std::nullopt, nullptr, nullptr, [&] { return draws[i++]; });
    EXPECT_EQ(client.nextRPCID(), 1u);
    // The second 0 becomes 1, which is taken, and so moves on to 2. Ids stay taken although no
    // call was ever sent under them.
    EXPECT_EQ(client.nextRPCID(), 2u);
    EXPECT_EQ(client.nextRPCID(), UINT64_MAX);
    EXPECT_EQ(client.nextRPCID(), 3u); // 2^64-1 wraps to 1, skipping 0, then walks past 1 and 2
    EXPECT_EQ(client.nextRPCID(), 7u);
    EXPECT_EQ(client.nextRPCID(), 8u);
}

TEST(ClientEvents, WithoutAReconcilerTheStreamIsAlreadyEnded) {
    ZunoClient client(nullptr, nullptr, nullptr, std::nullopt, nullptr, nullptr);
    auto events = client.events();
    // The stream must end by itself: a next() that waited for an event would leave runTask stuck.
    EXPECT_FALSE(runTask(events.next()).has_value());
}

TEST(HttpEnvelopeTransport, StatusHandling) {
    FakeServer server;
    // The two statuses are separate: FakeReply::status puts 500 inside the envelope and send()
    // returns it as an answer, while FakeReply::http sets the status of the HTTP response itself.
    server.handle("a", "ok", [](const FakeRequest&) { return FakeReply::status(500, bytesOf("x")); });
    server.handle("a", "empty", [](const FakeRequest&) { return FakeReply::http(200, {}); });
    server.handle("a", "nocontent", [](const FakeRequest&) { return FakeReply::http(204, {}); });
    server.handle("a", "unauth", [](const FakeRequest&) {
        // The body is a valid envelope with status 200, so the test shows that an HTTP 401 is
        // acted on before the body counts.
        return FakeReply::http(401, EnvelopeCodec::encodeResponse({1, 200, 0, {}}));
    });
    server.handle("a", "forbidden", [](const FakeRequest&) { return FakeReply::http(403); });
    server.handle("a", "bearer", [](const FakeRequest& r) { return FakeReply::ok(bytesOf(r.bearer)); });
    auto transport = std::make_shared<URLSessionEnvelopeTransport>(server.rpcURL());
    auto send = [&](const char* action) {
        RequestEnvelope request{1, "a", action, {}};
        return runTask(transport->send(std::move(request)));
    };

    auto answer = send("ok");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.data, bytesOf("x"));
    // An HTTP 200 with no body is no success, since there is no envelope to decode; 204 ends the
    // same way.
    EXPECT_EQ(errorOf([&] { send("empty"); }), ZunoError::payload("decode response: truncated"));
    EXPECT_EQ(errorOf([&] { send("nocontent"); }), ZunoError::payload("decode response: truncated"));
    EXPECT_EQ(errorOf([&] { send("unauth"); }), ZunoError::auth(AuthError::tokenInvalid()));
    EXPECT_EQ(errorOf([&] { send("forbidden"); }), ZunoError::server(403, "http"));
    transport->setBearer("abc");
    EXPECT_EQ(stringOf(send("bearer").data), "abc");

    // Credentials never travel in the clear to a host that is not this machine.
    URLSessionEnvelopeTransport remote("http://example.invalid/v1/rpc", {{"Authorization", "Bearer t"}});
    RequestEnvelope request{1, "a", "b", {}};
    auto err = errorOf([&] { runTask(remote.send(request)); });
    ASSERT_TRUE(err.is<ZunoError::Network>());
    EXPECT_EQ(err.as<ZunoError::Network>()->reason, "refusing to send credentials without TLS");

    FakeServer gone;
    auto port = gone.port();
    (void)port;
    // Plain HTTP is accepted here because the host is loopback and no credentials are set. Port 1
    // normally has no listener, so the connection itself fails.
    URLSessionEnvelopeTransport closed("http://127.0.0.1:1/v1/rpc");
    EXPECT_TRUE(errorOf([&] { runTask(closed.send(request)); }).is<ZunoError::Network>());
}

namespace {

// Spawns one call on the main executor; its outcome lands in `answer` or `error`.
struct SpawnedCall {
    // Once done is true, either answer or error is set. Before that both are empty, so a test must
    // wait for done first.
    std::optional<ResponseEnvelope> answer;
    std::exception_ptr error;
    bool done = false;

    // The completion handler keeps a pointer to this object, so it must neither move nor be
    // destroyed before done. An empty slot means that the call can't be cancelled.
    void start(std::shared_ptr<ZunoClient> c, std::string route, std::string action, Bytes data,
               asio::cancellation_slot slot = {}) {
        auto run = [](std::shared_ptr<ZunoClient> c, std::string r, std::string a, Bytes d) -> Task<ResponseEnvelope> {
            RequestEnvelope request{c->nextRPCID(), r, a, d};
            co_return co_await c->call(std::move(request));
        };
        asio::co_spawn(mainExecutor(), run(std::move(c), std::move(route), std::move(action), std::move(data)),
                       asio::bind_cancellation_slot(slot, [this](std::exception_ptr e, ResponseEnvelope r) {
                           // On failure the response argument is only a default-made value and
                           // must not be stored as an answer.
                           if (e) error = e;
                           else answer = std::move(r);
                           done = true;
                       }));
    }
    ZunoError zunoError() const {
        // Rethrowing the stored exception lets errorOf turn it into a comparable ZunoError.
        return errorOf([&] {
            if (error) std::rethrow_exception(error);
        });
    }
};

} // namespace

// Calls still waiting when a 401 sets off the refresh end with the answers due on the connection
// they went out on; a late 401 for the replaced token repeats the call without a second refresh.
TEST_F(ZunoClientTest, CallsInFlightAcrossARefreshEndWithTheirAnswers) {
    std::atomic<int> refreshes = 0;
    server.handle("user", "refresh", [&](const FakeRequest&) {
        ++refreshes;
        return FakeReply::ok(loginAnswer("new-access", "refresh-2"));
    });
    // Under the old token the test gives every answer itself; under the new one they come at once.
    server.handle("im", "who", [](const FakeRequest& r) {
        return r.bearer == "new-access" ? FakeReply::ok(bytesOf("new:" + stringOf(r.envelope.data))) : FakeReply::never();
    });
    connect("old-access", true);

    const std::vector<std::string> names = {"a", "b", "c", "d"};
    // Sized once and never grown, because each element's address is held by its running call.
    std::vector<SpawnedCall> calls(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) calls[i].start(client, "im", "who", bytesOf(names[i]));
    std::map<std::string, std::uint64_t> sentOnOld;
    ASSERT_TRUE(runUntil(
        [&] {
            // Each call carries its name as data, which ties it to the id the client drew. The
            // scan repeats on every poll, and writing the same entry again does no harm.
            for (const auto& r : server.received())
                if (r.bearer == "old-access") sentOnOld[stringOf(r.envelope.data)] = r.envelope.random;
            return sentOnOld.size() == names.size();
        },
        2s));

    server.pushWhere(test::bearerIs("old-access"), {sentOnOld["a"], 401, 0, {}});
    // This call is done only after the refresh, the reopen and its repeat, so from here on the new
    // connection is in use.
    ASSERT_TRUE(runUntil([&] { return calls[0].done; }, 2s));
    // The refresh has replaced the connection; the other answers arrive on the old one only now.
    server.pushWhere(test::bearerIs("old-access"), {sentOnOld["b"], 401, 0, {}});
    server.pushWhere(test::bearerIs("old-access"), {sentOnOld["c"], 200, 0, bytesOf("old:c")});
    server.pushWhere(test::bearerIs("old-access"), {sentOnOld["d"], 500, 0, {}});
    ASSERT_TRUE(runUntil([&] { return std::all_of(calls.begin(), calls.end(), [](auto& c) { return c.done; }); }, 3s));

    for (auto& c : calls) ASSERT_TRUE(c.answer) << c.zunoError().what();
    EXPECT_EQ(stringOf(calls[0].answer->data), "new:a");
    EXPECT_EQ(stringOf(calls[1].answer->data), "new:b");
    EXPECT_EQ(stringOf(calls[2].answer->data), "old:c");
    EXPECT_EQ(calls[3].answer->status, 500);
    EXPECT_EQ(refreshes.load(), 1);
    EXPECT_EQ(server.upgradeBearers(), (std::vector<std::string>{"old-access", "new-access"}));
    EXPECT_EQ(client->pendingCallCount(), 0u);
    // With the last of its calls ended, the old connection is closed.
    EXPECT_TRUE(runUntil([&] { return server.openConnectionCount() == 1; }, 2s));
}

TEST_F(ZunoClientTest, CancelledCallerGetsTheClientsErrorAndLeavesNoEntry) {
    server.handle("im", "slow", [](const FakeRequest&) { return FakeReply::never(); });
    server.handle("im", "who", [](const FakeRequest& r) {
        return r.bearer == "new-access" ? FakeReply::ok(bytesOf(r.bearer)) : FakeReply::status(401);
    });
    server.handle("user", "refresh",
                  [](const FakeRequest&) { return FakeReply::ok(loginAnswer("new-access", "refresh-2")).after(200ms); });
    // With a timeout of 5 s, a call that ends within the 1 s wait below was ended by the
    // cancellation and not by its timer.
    connect("old-access", true, 5s);

    // Waiting for its answer.
    asio::cancellation_signal signal;
    SpawnedCall slow;
    slow.start(client, "im", "slow", {}, signal.slot());
    ASSERT_TRUE(runUntil([&] { return client->pendingCallCount() == 1; }, 2s));
    signal.emit(asio::cancellation_type::terminal);
    ASSERT_TRUE(runUntil([&] { return slow.done; }, 1s));
    EXPECT_EQ(client->pendingCallCount(), 0u); // not left for its timer
    const auto err = slow.zunoError();
    ASSERT_TRUE(err.is<ZunoError::Network>());
    EXPECT_TRUE(err.as<ZunoError::Network>()->reason.starts_with("rpc cancelled route=im action=slow random=")) << err.what();

    // Waiting for a refresh another call waits for too: the refresh goes on for the other one.
    asio::cancellation_signal second;
    SpawnedCall first, leaving;
    first.start(client, "im", "who", {});
    leaving.start(client, "im", "who", {}, second.slot());
    // Four requests mean that the refresh has reached the server. Its answer is held back for 200
    // ms, which leaves time to cancel one of the two waiting calls.
    ASSERT_TRUE(runUntil([&] { return server.received().size() >= 4; }, 2s)); // slow, two 401s, the refresh
    second.emit(asio::cancellation_type::terminal);
    ASSERT_TRUE(runUntil([&] { return first.done && leaving.done; }, 2s));
    EXPECT_TRUE(leaving.zunoError().is<ZunoError::Network>());
    ASSERT_TRUE(first.answer);
    // The remaining call gets its repeat under the new token, so the cancellation did not take the
    // shared refresh down with it.
    EXPECT_EQ(stringOf(first.answer->data), "new-access");
    EXPECT_EQ(client->pendingCallCount(), 0u);
}

// The UI tests' per-frame lines cost throughput; only builds with the test hooks write them.
TEST_F(ZunoClientTest, DiagnosticLinesFollowTheTestHooksOption) {
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    connect();
    EXPECT_EQ(call("im", "echo", {1}).data, Bytes{1});
    // Compares both ways: a build with the hooks must write such lines, and one without them must
    // write none.
    EXPECT_EQ(logs.countStartingWith("[UITEST]") > 0, uiTestLogging);
}

TEST(RequestIds, DefaultSourceDrawsNonzeroIdsWithoutRepeats) {
    auto draw = ZunoClient::defaultRandomSource();
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 10000; ++i) {
        const auto id = draw();
        EXPECT_NE(id, 0u);
        seen.insert(id);
    }
    // The set drops duplicates, so a full size means no repeat. For ids drawn evenly over 64 bits,
    // a clash among 10000 has a chance of about 3 in 10^12, so a failure here points to the source
    // and not to bad luck.
    EXPECT_EQ(seen.size(), 10000u);
}

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/Auth/AuthClient.hpp"
#include "core/Messaging/EventBroadcaster.hpp"
#include "core/Network/URLSessionEnvelopeTransport.hpp"
#include "core/Network/WSSTransport.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/MainExecutor.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace std::chrono_literals;

namespace {

Bytes loginAnswer(const std::string& access, const std::string& refresh) {
    Bytes out;
    EnvelopeCodec::writeVarint(out, 42);
    EnvelopeCodec::writeBytes(out, bytesOf(access));
    EnvelopeCodec::writeBytes(out, bytesOf(refresh));
    EnvelopeCodec::writeVarint(out, 0);
    EnvelopeCodec::writeBytes(out, {});
    return out;
}

ZunoError errorOf(auto&& f) {
    try {
        f();
    } catch (const ZunoError& e) {
        return e;
    }
    ADD_FAILURE() << "no ZunoError";
    return ZunoError::network("none");
}

class ZunoClientTest : public ::testing::Test {
protected:
    void connect(std::string token = "tok", bool withAuth = false, std::chrono::milliseconds timeout = 2s) {
        transport = std::make_shared<WSSTransport>(server.wsURL(), token);
        std::shared_ptr<AuthClient> auth;
        std::optional<Tokens> tokens;
        if (withAuth) {
            auth = std::make_shared<AuthClient>(std::make_shared<URLSessionEnvelopeTransport>(server.rpcURL()));
            tokens = Tokens{token, "refresh-1", Date::now().addingTimeInterval(3600)};
        }
        client = std::make_shared<ZunoClient>(transport, nullptr, auth, tokens, nullptr, nullptr,
                                              ZunoClient::defaultRandomSource(), ZunoClientTiming{timeout});
        runTask(client->onOpen());
    }

    ResponseEnvelope call(std::string route, std::string action, Bytes data = {}) {
        auto c = client;
        return runTask([](std::shared_ptr<ZunoClient> c, std::string r, std::string a, Bytes d) -> Task<ResponseEnvelope> {
            RequestEnvelope request{c->nextRPCID(), r, a, d};
            co_return co_await c->call(std::move(request));
        }(c, std::move(route), std::move(action), std::move(data)));
    }

    void TearDown() override {
        if (client) runTask(client->close());
        runUntilIdle();
    }

    LogCapture logs;
    FakeServer server;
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
    EXPECT_EQ(answer.data, (Bytes{1, 2, 3}));
    auto failed = call("im", "fail");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.code, 7);
    EXPECT_EQ(client->pendingCallCount(), 0u);
    EXPECT_EQ(server.upgradeBearers(), std::vector<std::string>{"tok"});
    EXPECT_EQ(logs.countStartingWith("[UITEST] readLoop matched RPC response random="), 2u);
}

TEST_F(ZunoClientTest, UnansweredCallTimesOutWithRouteActionAndId) {
    server.handle("im", "slow", [](const FakeRequest&) { return FakeReply::never(); });
    connect("tok", false, 60ms);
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
    server.handle("im", "late", [](const FakeRequest&) { return FakeReply::ok({9}).after(150ms); });
    server.handle("im", "now", [](const FakeRequest&) { return FakeReply::ok({1}); });
    connect("tok", false, 40ms);
    EXPECT_TRUE(errorOf([&] { call("im", "late"); }).is<ZunoError::Network>());
    runUntil([] { return false; }, 200ms);
    EXPECT_EQ(call("im", "now").data, Bytes{1});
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
    EXPECT_EQ(server.upgradeBearers().size(), 2u);
}

TEST_F(ZunoClientTest, SendThatFailsTwiceFailsAtOnce) {
    // The server refuses every upgrade after the first connection is dropped.
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    connect();
    server.acceptOnlyBearers({"someone-else"}, 503);
    server.dropConnections();
    runUntil([] { return false; }, 100ms);
    auto start = std::chrono::steady_clock::now();
    auto err = errorOf([&] { call("im", "echo"); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    ASSERT_TRUE(err.is<ZunoError::Network>());
    EXPECT_TRUE(err.as<ZunoError::Network>()->reason.starts_with("wss send: ")) << err.what();
}

TEST_F(ZunoClientTest, RefusedUpgradeIsTokenInvalid) {
    for (int status : {401, 403}) {
        FakeServer refusing;
        refusing.acceptOnlyBearers({"good"}, status);
        auto t = std::make_shared<WSSTransport>(refusing.wsURL(), "bad");
        runTask(t->open());
        Bytes frame{1};
        auto err = errorOf([&] { runTask(t->send(frame)); });
        EXPECT_EQ(err, ZunoError::auth(AuthError::tokenInvalid())) << status;
        runTask(t->close());
    }
    EXPECT_EQ(errorOf([&] {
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
    EXPECT_EQ(errorOf([&] { call("im", "who"); }), ZunoError::auth(AuthError::tokenInvalid()));

    // A refresh that fails on the server's side is passed on, not turned into a sign-out.
    server.handle("user", "refresh", [](const FakeRequest&) { return FakeReply::http(503); });
    EXPECT_EQ(errorOf([&] { call("im", "who"); }), ZunoError::server(503, "http"));
    runTask(client->close());

    connect("old", false);
    EXPECT_EQ(call("im", "who").status, 401);
}

TEST_F(ZunoClientTest, PushesAreToldApartFromAnswers) {
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    connect();
    // open() does not wait for the upgrade; a first answer shows the connection is up.
    EXPECT_EQ(call("im", "echo", {0}).data, Bytes{0});
    server.push({0, 200, 0, {1, 2}});
    server.push({0, 200, 7, {}});
    server.push({0, 500, 0, {}});
    server.push({999, 200, 0, {}});
    server.pushRawFrame(EnvelopeCodec::encode({5, "im", "odd", {}}));
    server.pushRawFrame({0xff});
    server.pushRawFrame(bytesOf("ab"), true);
    EXPECT_EQ(call("im", "echo", {3}).data, Bytes{3});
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
    connect("tok", false, 5s);
    auto timed = [&](std::string action) {
        return runTask([](std::shared_ptr<ZunoClient> c, std::string a) -> Task<ResponseEnvelope> {
            RequestEnvelope request{c->nextRPCID(), "media", a, {}};
            co_return co_await c->callWithTimeout(std::move(request), 80ms);
        }(client, action));
    };
    EXPECT_EQ(timed("fast").data, Bytes{7});
    EXPECT_EQ(errorOf([&] { timed("get"); }), ZunoError::network("rpc timeout after 0.08s"));
    EXPECT_EQ(client->pendingCallCount(), 0u);
}

TEST(RequestIds, WalkPastIdsInUseAndSkipZero) {
    std::vector<std::uint64_t> draws = {0, 0, UINT64_MAX, UINT64_MAX, 7, 7};
    std::size_t i = 0;
    ZunoClient client(nullptr, nullptr, nullptr, std::nullopt, nullptr, nullptr, [&] { return draws[i++]; });
    EXPECT_EQ(client.nextRPCID(), 1u);
    EXPECT_EQ(client.nextRPCID(), 2u);
    EXPECT_EQ(client.nextRPCID(), UINT64_MAX);
    EXPECT_EQ(client.nextRPCID(), 3u); // 2^64-1 wraps to 1, skipping 0, then walks past 1 and 2
    EXPECT_EQ(client.nextRPCID(), 7u);
    EXPECT_EQ(client.nextRPCID(), 8u);
}

TEST(ClientEvents, WithoutAReconcilerTheStreamIsAlreadyEnded) {
    ZunoClient client(nullptr, nullptr, nullptr, std::nullopt, nullptr, nullptr);
    auto events = client.events();
    EXPECT_FALSE(runTask(events.next()).has_value());
}

TEST(HttpEnvelopeTransport, StatusHandling) {
    FakeServer server;
    server.handle("a", "ok", [](const FakeRequest&) { return FakeReply::status(500, bytesOf("x")); });
    server.handle("a", "empty", [](const FakeRequest&) { return FakeReply::http(200, {}); });
    server.handle("a", "nocontent", [](const FakeRequest&) { return FakeReply::http(204, {}); });
    server.handle("a", "unauth", [](const FakeRequest&) {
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
    URLSessionEnvelopeTransport closed("http://127.0.0.1:1/v1/rpc");
    EXPECT_TRUE(errorOf([&] { runTask(closed.send(request)); }).is<ZunoError::Network>());
}

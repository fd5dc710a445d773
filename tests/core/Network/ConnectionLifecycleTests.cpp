// Opening, closing and reopening: the client over a transport that records what it is asked to
// do, and the WebSocket transport against the fake server.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include "core/Network/WSSTransport.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Promise.hpp"
#include "platform/async/Timeout.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/StallingRelay.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace std::chrono_literals;

namespace {

// Records every operation; its frame stream is fed by the test and is not ended by close().
class RecordingTransport : public FrameTransport {
public:
    Task<void> open() override {
        log.push_back("open");
        if (openError) std::rethrow_exception(openError);
        co_return;
    }
    // A write lasts until the gate opens, when there is one.
    Task<void> send(Bytes frame) override {
        log.push_back("send");
        sent.push_back(std::move(frame));
        if (auto g = gate) co_await g->wait();
    }
    Task<void> sendMore(Bytes frame) override {
        log.push_back("more");
        sent.push_back(std::move(frame));
        if (auto g = gate) co_await g->wait();
    }
    void flush() override { log.push_back("flush"); }
    Task<void> close() override {
        log.push_back("close");
        co_return;
    }
    Task<AsyncStream<Bytes>> frames() override {
        log.push_back("frames");
        co_return stream;
    }

    std::vector<std::string> log;
    std::vector<Bytes> sent;
    std::exception_ptr openError;
    AsyncStream<Bytes> stream;
    std::shared_ptr<Promise<bool>> gate;
};

std::shared_ptr<ZunoClient> clientOver(std::shared_ptr<FrameTransport> transport,
                                       std::chrono::milliseconds timeout = 2s) {
    return std::make_shared<ZunoClient>(std::move(transport), nullptr, nullptr, std::nullopt, nullptr, nullptr,
                                        ZunoClient::defaultRandomSource(), ZunoClientTiming{timeout});
}

using Log = std::vector<std::string>;

// The next frame of a reader, "end" once the stream has ended, "timeout" when nothing comes in time.
std::string nextFrame(AsyncStream<Bytes>& frames, std::chrono::milliseconds limit = 1s) {
    auto got = runTask(raceTimeout(frames.next(), limit));
    if (!got) return "timeout";
    return *got ? stringOf(**got) : "end";
}

Bytes answerFor(std::uint64_t id, const std::string& text) {
    return EnvelopeCodec::encodeResponse({id, 200, 0, bytesOf(text)});
}

} // namespace

TEST(ClientLifecycle, OpenCloseAndTokenReplacementOverAPlainFrameTransport) {
    auto transport = std::make_shared<RecordingTransport>();
    auto client = clientOver(transport, 200ms);
    EXPECT_TRUE(transport->log.empty()); // construction only stores

    // Closing a client never opened closes its transport and nothing else, every time.
    runTask(client->close());
    runTask(client->close());
    EXPECT_EQ(transport->log, (Log{"close", "close"}));

    // Token replacement on a transport that is not the WebSocket one only changes the tokens.
    transport->log.clear();
    runTask(client->replaceToken(Tokens{"a2", "r2", Date::now()}));
    EXPECT_TRUE(transport->log.empty());
    EXPECT_EQ(client->tokens()->access, "a2");

    // Open: the transport, then its frames once; answers reach waiting calls.
    runTask(client->onOpen());
    EXPECT_EQ(transport->log, (Log{"open", "frames"}));
    auto answered = runTask([](std::shared_ptr<ZunoClient> c, RecordingTransport& t) -> Task<ResponseEnvelope> {
        RequestEnvelope request{c->nextRPCID(), "im", "echo", {}};
        const auto id = request.random;
        asio::post(mainExecutor(), [&t, id] { t.stream.yield(answerFor(id, "first")); });
        co_return co_await c->call(std::move(request));
    }(client, *transport));
    EXPECT_EQ(stringOf(answered.data), "first");

    // After close() the read loop is gone, although this transport keeps its stream open:
    // an answer fed in now reaches nobody and the call ends by its timer.
    runTask(client->close());
    std::uint64_t id = 0;
    try {
        runTask([](std::shared_ptr<ZunoClient> c, RecordingTransport& t, std::uint64_t& id) -> Task<void> {
            RequestEnvelope request{c->nextRPCID(), "im", "echo", {}};
            id = request.random;
            asio::post(mainExecutor(), [&t, id] { t.stream.yield(answerFor(id, "too late")); });
            co_await c->call(std::move(request));
        }(client, *transport, id));
        ADD_FAILURE() << "answered after close";
    } catch (const ZunoError& e) {
        EXPECT_EQ(e, ZunoError::network("rpc timeout route=im action=echo random=" + std::to_string(id)));
    }
    EXPECT_EQ(client->pendingCallCount(), 0u);
}

// A call's frame leaves at once; the calls made while it is being written leave behind it as one
// burst: every frame but the last is held for the ones behind it, and a held frame always has a
// plain send or a flush after it, even when the calls behind it ended before their turn.
TEST(ClientLifecycle, AFrameLeavesAtOnceAndTheCallsBehindItAreHeldAndAlwaysSent) {
    auto transport = std::make_shared<RecordingTransport>();
    auto client = clientOver(transport, 5s);
    runTask(client->onOpen());

    struct Lane {
        asio::cancellation_signal cancel;
        bool done = false;
        bool failed = false;
    };
    auto start = [&](std::vector<Lane>& lanes) {
        transport->log.clear();
        transport->sent.clear();
        for (auto& lane : lanes) {
            auto call = [](std::shared_ptr<ZunoClient> c) -> Task<ResponseEnvelope> {
                RequestEnvelope request{c->nextRPCID(), "im", "echo", {}};
                co_return co_await c->call(std::move(request));
            };
            asio::co_spawn(mainExecutor(), call(client),
                           asio::bind_cancellation_slot(lane.cancel.slot(), [&lane](std::exception_ptr e, ResponseEnvelope) {
                               lane.failed = e != nullptr;
                               lane.done = true;
                           }));
        }
    };
    auto answerAll = [&] {
        for (const auto& frame : transport->sent) transport->stream.yield(answerFor(EnvelopeCodec::decode(frame).random, "a"));
    };
    auto allDone = [](std::vector<Lane>& lanes) {
        return runUntil([&] { return std::all_of(lanes.begin(), lanes.end(), [](const Lane& l) { return l.done; }); }, 2s);
    };

    // The first frame is written by the turn that made its call, before any other turn runs.
    {
        std::vector<Lane> lanes(1);
        transport->log.clear();
        transport->sent.clear();
        bool sentInItsTurn = false;
        asio::co_spawn(mainExecutor(),
                       [](std::shared_ptr<ZunoClient> c, RecordingTransport& t, bool& inTurn) -> Task<ResponseEnvelope> {
                           RequestEnvelope request{c->nextRPCID(), "im", "echo", {}};
                           // Runs after this turn: the frame must be written by then.
                           asio::post(mainExecutor(), [&t, &inTurn] { inTurn = t.sent.size() == 1; });
                           co_return co_await c->call(std::move(request));
                       }(client, *transport, sentInItsTurn),
                       [&lane = lanes[0]](std::exception_ptr e, ResponseEnvelope) {
                           lane.failed = e != nullptr;
                           lane.done = true;
                       });
        ASSERT_TRUE(runUntil([&] { return transport->sent.size() == 1; }, 2s));
        runUntilIdle();
        EXPECT_TRUE(sentInItsTurn);
        EXPECT_EQ(transport->log, Log{"send"});
        answerAll();
        ASSERT_TRUE(allDone(lanes));
        EXPECT_FALSE(lanes[0].failed);
    }

    // Three calls: the first's frame is being written while the other two are made.
    {
        transport->gate = std::make_shared<Promise<bool>>();
        std::vector<Lane> lanes(3);
        start(lanes);
        ASSERT_TRUE(runUntil([&] { return client->pendingCallCount() == 3; }, 2s));
        EXPECT_EQ(transport->log, Log{"send"});
        transport->gate->fulfil(true);
        ASSERT_TRUE(runUntil([&] { return transport->sent.size() == 3; }, 2s));
        runUntilIdle();
        EXPECT_EQ(transport->log, (Log{"send", "more", "send"}));
        answerAll();
        ASSERT_TRUE(allDone(lanes));
        for (const auto& lane : lanes) EXPECT_FALSE(lane.failed);
    }

    // The two calls behind a held frame are cancelled while it is being written: nothing follows
    // it but a flush.
    auto first = std::make_shared<Promise<bool>>();
    auto held = std::make_shared<Promise<bool>>();
    transport->gate = first;
    std::vector<Lane> lanes(4);
    start(lanes);
    ASSERT_TRUE(runUntil([&] { return client->pendingCallCount() == 4; }, 2s));
    transport->gate = held;
    first->fulfil(true);
    ASSERT_TRUE(runUntil([&] { return transport->log == (Log{"send", "more"}); }, 2s));
    lanes[2].cancel.emit(asio::cancellation_type::terminal);
    lanes[3].cancel.emit(asio::cancellation_type::terminal);
    held->fulfil(true);
    ASSERT_TRUE(runUntil([&] { return transport->log.size() == 3; }, 2s));
    runUntilIdle();
    EXPECT_EQ(transport->log, (Log{"send", "more", "flush"}));
    answerAll();
    ASSERT_TRUE(allDone(lanes));
    EXPECT_FALSE(lanes[0].failed);
    EXPECT_FALSE(lanes[1].failed);
    EXPECT_TRUE(lanes[2].failed);
    EXPECT_TRUE(lanes[3].failed);
    EXPECT_EQ(client->pendingCallCount(), 0u);
    transport->gate.reset();
    runTask(client->close());
}

TEST(ClientLifecycle, OpenThatFailsIsRethrownAndStartsNoReadLoop) {
    auto transport = std::make_shared<RecordingTransport>();
    transport->openError = std::make_exception_ptr(std::runtime_error("no route to host"));
    auto client = clientOver(transport);
    try {
        runTask(client->onOpen());
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no route to host");
    }
    runUntilIdle();
    EXPECT_EQ(transport->log, (Log{"open"})); // the frames were never read
}

class WebSocketLifecycle : public ::testing::Test {
protected:
    FakeServer server;
    std::shared_ptr<WSSTransport> transport = std::make_shared<WSSTransport>(server.wsURL(), "tok");

    bool connections(std::size_t n) {
        return runUntil([&] { return server.openConnectionCount() == n; }, 2s);
    }
    void TearDown() override {
        runTask(transport->close());
        runUntilIdle();
    }
};

TEST_F(WebSocketLifecycle, SecondOpenReplacesTheConnectionAndTheReaderFollows) {
    auto frames = runTask(transport->frames());
    runTask(transport->open());
    ASSERT_TRUE(connections(1));
    runTask(transport->open());
    ASSERT_TRUE(runUntil([&] { return server.upgradeBearers().size() == 2; }, 2s));
    EXPECT_TRUE(connections(1)); // the first was closed
    server.pushRawFrame(bytesOf("second"));
    EXPECT_EQ(nextFrame(frames), "second");
    EXPECT_EQ(nextFrame(frames, 100ms), "timeout"); // once, from the live connection only
}

TEST_F(WebSocketLifecycle, AfterCloseAReopenedTransportSendsButNoFrameReachesAReader) {
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    auto frames = runTask(transport->frames());
    runTask(transport->open());
    ASSERT_TRUE(connections(1));
    runTask(transport->close());
    EXPECT_EQ(nextFrame(frames), "end");

    runTask(transport->open());
    runTask(transport->send(EnvelopeCodec::encode({7, "im", "echo", bytesOf("x")})));
    ASSERT_TRUE(runUntil([&] { return server.received().size() == 1; }, 2s));
    server.pushRawFrame(bytesOf("after"));
    runUntil([] { return false; }, 100ms);
    auto again = runTask(transport->frames());
    EXPECT_EQ(nextFrame(again, 100ms), "end");
}

TEST_F(WebSocketLifecycle, HandedOverConnectionDeliversUntilReleasedOrItsLingerEnds) {
    auto frames = runTask(transport->frames());
    runTask(transport->open());
    ASSERT_TRUE(connections(1));
    runTask(transport->replaceToken("tok-2"));
    runTask(transport->handOver(5s));
    ASSERT_TRUE(connections(2));
    server.pushWhere(test::bearerIs("tok"), {1, 200, 0, bytesOf("old")});
    EXPECT_EQ(nextFrame(frames), stringOf(EnvelopeCodec::encodeResponse({1, 200, 0, bytesOf("old")})));
    transport->releasePrevious();
    EXPECT_TRUE(connections(1));

    // Without a release the previous connection goes when its linger has passed.
    runTask(transport->replaceToken("tok-3"));
    runTask(transport->handOver(50ms));
    ASSERT_TRUE(runUntil([&] { return server.upgradeBearers().size() == 3; }, 2s));
    runUntil([] { return false; }, 300ms);
    EXPECT_TRUE(connections(1));
    server.pushWhere(test::bearerIs("tok-2"), {2, 200, 0, {}});
    server.pushWhere(test::bearerIs("tok-3"), {3, 200, 0, {}});
    EXPECT_EQ(nextFrame(frames), stringOf(EnvelopeCodec::encodeResponse({3, 200, 0, {}})));
    EXPECT_EQ(server.upgradeBearers(), (std::vector<std::string>{"tok", "tok-2", "tok-3"}));
}

// The connection's upkeep: a connection that ends by itself is noticed at once and opened again,
// after growing pauses while the server is away, without waiting for anything to be sent.
class ConnectionUpkeep : public ::testing::Test {
protected:
    static ZunoClientTiming quick() {
        ZunoClientTiming t;
        t.rpcCallTimeout = 2s;
        t.reconnectDelay = 20ms;
        t.reconnectDelayLimit = 80ms;
        return t;
    }
    void open() {
        client = std::make_shared<ZunoClient>(std::make_shared<WSSTransport>(server.wsURL(), "tok"), nullptr, nullptr,
                                              std::nullopt, nullptr, nullptr, ZunoClient::defaultRandomSource(), timing);
        runTask(client->onOpen());
        ASSERT_TRUE(runUntil([&] { return server.openConnectionCount() == 1; }, 2s));
    }
    ResponseEnvelope echo(const std::string& text) {
        return runTask([](std::shared_ptr<ZunoClient> c, std::string t) -> Task<ResponseEnvelope> {
            RequestEnvelope request{c->nextRPCID(), "im", "echo", bytesOf(t)};
            co_return co_await c->call(std::move(request));
        }(client, text));
    }
    void TearDown() override {
        if (client) runTask(client->close());
        runUntilIdle();
    }

    LogCapture logs;
    FakeServer server;
    ZunoClientTiming timing = quick();
    std::shared_ptr<ZunoClient> client;
};

TEST_F(ConnectionUpkeep, ADroppedConnectionIsOpenedAgainWithoutASend) {
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    open();
    for (std::size_t drop = 1; drop <= 2; ++drop) {
        SCOPED_TRACE("drop " + std::to_string(drop));
        server.dropConnections();
        ASSERT_TRUE(runUntil([&] { return client->reconnectCount() == drop; }, 3s));
        EXPECT_EQ(server.upgradeBearers().size(), drop + 1);
        // The server counts the connection once its side of the handshake is through.
        EXPECT_TRUE(runUntil([&] { return server.openConnectionCount() == 1; }, 2s));
        EXPECT_EQ(server.received().size(), drop - 1) << "something was sent to bring it back";
        // The next call goes out on the connection already there: no send fails first.
        EXPECT_EQ(stringOf(echo("after " + std::to_string(drop)).data), "after " + std::to_string(drop));
    }
    EXPECT_EQ(logs.countStartingWith("[ZunoClient] RPC send failed"), 0u);
    EXPECT_EQ(logs.countStartingWith("[ZunoClient] connection lost; reconnecting"), 2u);
    EXPECT_EQ(logs.countStartingWith("[ZunoClient] reconnected after "), 2u);
}

// While the server refuses, the tries come further and further apart (never closer than half of
// each pause); once it takes the connection again, the client is back.
TEST_F(ConnectionUpkeep, TriesBackOffWhileTheServerRefusesAndStopWhenItIsBack) {
    open();
    server.acceptOnlyBearers({"someone-else"}, 503);
    server.dropConnections();
    std::vector<std::chrono::steady_clock::time_point> tries;
    ASSERT_TRUE(runUntil(
        [&] {
            while (tries.size() + 1 < server.upgradeBearers().size()) tries.push_back(std::chrono::steady_clock::now());
            return tries.size() >= 5;
        },
        5s));
    // Pauses of 20, 40, 80, 80 ms before the second to the fifth try: at least half of each.
    // (Less a little for when each try was seen.)
    EXPECT_GE(tries[4] - tries[0], 20ms + 40ms + 40ms + 40ms - 20ms);
    EXPECT_EQ(client->reconnectCount(), 0u);

    server.acceptOnlyBearers({});
    ASSERT_TRUE(runUntil([&] { return client->reconnectCount() == 1; }, 3s));
    const auto upgrades = server.upgradeBearers().size();
    runUntil([] { return false; }, 200ms);
    EXPECT_EQ(server.upgradeBearers().size(), upgrades) << "tried again after it was back";
    EXPECT_EQ(server.openConnectionCount(), 1u);
}

// Closing the client ends its tries: nothing connects after close(), and no loss is heard.
TEST_F(ConnectionUpkeep, CloseEndsTheTries) {
    open();
    server.acceptOnlyBearers({"someone-else"}, 503);
    server.dropConnections();
    ASSERT_TRUE(runUntil([&] { return server.upgradeBearers().size() >= 3; }, 3s));
    runTask(client->close());
    const auto upgrades = server.upgradeBearers().size();
    runUntil([] { return false; }, 300ms);
    EXPECT_EQ(server.upgradeBearers().size(), upgrades);
    client.reset();
}

// The tries never stop while the client is open: long past any span they still come, and the
// client is back once the server takes it again.
TEST_F(ConnectionUpkeep, TriesGoOnForAsLongAsTheClientIsOpen) {
    timing.reconnectDelay = 2ms;
    timing.reconnectDelayLimit = 8ms;
    open();
    server.acceptOnlyBearers({"someone-else"}, 503);
    server.dropConnections();
    const auto lost = std::chrono::steady_clock::now();
    // Sixty tries: at least half of the limit apart once grown, so well over a quarter of a second.
    ASSERT_TRUE(runUntil([&] { return server.upgradeBearers().size() > 60; }, 20s));
    EXPECT_GE(std::chrono::steady_clock::now() - lost, 50 * 4ms);
    EXPECT_EQ(client->reconnectCount(), 0u);

    server.acceptOnlyBearers({});
    ASSERT_TRUE(runUntil([&] { return client->reconnectCount() == 1; }, 5s));
    EXPECT_EQ(server.received().size(), 0u) << "something was sent to bring it back";
}

// A connection that stays open but goes silent (nothing passes either way) is noticed by its
// unanswered pings and replaced, without anything sent.
TEST_F(ConnectionUpkeep, ASilentConnectionIsReplacedWithoutASend) {
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    StallingRelay relay(server.port());
    WebSocketOptions options;
    options.silenceLimit = 1s;
    // A handshake caught by the stall (a try that began just before it) fails soon too.
    options.handshakeTimeout = 3s;
    auto transport = std::make_shared<WSSTransport>(relay.wsURL(), "tok", options);
    client = std::make_shared<ZunoClient>(transport, nullptr, nullptr, std::nullopt, nullptr, nullptr,
                                          ZunoClient::defaultRandomSource(), timing);
    runTask(client->onOpen());
    // The client's side of the handshake is through too: the stall catches an open connection.
    runTask(transport->connected());
    const auto before = client->reconnectCount();
    const auto upgrades = server.upgradeBearers().size();

    relay.stall();
    ASSERT_TRUE(runUntil([&] { return client->reconnectCount() > before; }, 10s));
    EXPECT_GT(server.upgradeBearers().size(), upgrades);
    EXPECT_EQ(server.received().size(), 0u) << "something was sent to bring it back";
    EXPECT_EQ(stringOf(echo("after").data), "after");
    EXPECT_EQ(logs.countStartingWith("[ZunoClient] RPC send failed"), 0u);
}

// Calls that go unanswered in a row, on a connection that is not closed, take it for one that
// stopped answering: it is replaced, and the next call goes out on the new one. One unanswered
// call between answered ones is that call's own failure.
TEST_F(ConnectionUpkeep, CallsUnansweredInARowReplaceTheConnection) {
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    server.handle("im", "mute", [](const FakeRequest&) { return FakeReply::never(); });
    timing.rpcCallTimeout = 1s;
    open();
    auto mute = [&] {
        try {
            runTask([](std::shared_ptr<ZunoClient> c) -> Task<void> {
                RequestEnvelope request{c->nextRPCID(), "im", "mute", {}};
                co_await c->call(std::move(request));
            }(client));
            ADD_FAILURE() << "a mute call was answered";
        } catch (const ZunoError& e) {
            EXPECT_TRUE(std::string(e.what()).find("rpc timeout") != std::string::npos) << e.what();
        }
    };

    mute();
    EXPECT_EQ(stringOf(echo("a").data), "a");
    mute();
    runUntilIdle();
    EXPECT_EQ(server.upgradeBearers().size(), 1u);
    EXPECT_EQ(client->reconnectCount(), 0u);

    mute();
    ASSERT_TRUE(runUntil([&] { return client->reconnectCount() == 1; }, 5s));
    EXPECT_EQ(server.upgradeBearers().size(), 2u);
    EXPECT_TRUE(runUntil([&] { return server.openConnectionCount() == 1; }, 2s)) << "the silent one was kept";
    EXPECT_EQ(stringOf(echo("c").data), "c");
    EXPECT_EQ(logs.countStartingWith("[ZunoClient] 2 calls in a row went unanswered"), 1u);
}

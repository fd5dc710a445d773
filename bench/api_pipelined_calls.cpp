// Many concurrent calls pipelined on one client WebSocket connection over loopback against the
// fake server's echo route, beside the bare echo: a bare WebSocket client against a bare WebSocket
// echo server (no routing, no envelope decoding, no call engine), both with the sockets' options
// of the client and the fake server (TCP_NODELAY). Both keep the same number of calls in flight
// for a round of calls, in the same run; the last lines print both rates and their ratio.
#include <benchmark/benchmark.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/TimesReporter.hpp"
#include "core/Network/EnvelopeCodec.hpp"
#include "core/Network/WSSTransport.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"

using namespace zuno;

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr int kInFlight = 128;
constexpr int kCallsPerRound = 4096;
constexpr std::size_t kPayloadBytes = 64;
constexpr double kGoalCallsPerSecond = 50'000;
constexpr double kGoalShareOfRaw = 0.5;

const Bytes& payload() {
    static const Bytes bytes(kPayloadBytes, 0x5a);
    return bytes;
}

test::FakeServer* server = nullptr;
std::shared_ptr<ZunoClient> client;

// A WebSocket server on loopback that sends every message back as it came, on a thread of its
// own, with the fake server's socket options.
class BareEchoServer {
public:
    BareEchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        asio::co_spawn(io_, acceptLoop(), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~BareEchoServer() {
        asio::post(io_, [this] {
            beast::error_code ec;
            acceptor_.close(ec);
            io_.stop();
        });
        thread_.join();
    }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }

private:
    Task<void> acceptLoop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
            if (ec) co_return;
            asio::co_spawn(io_, echo(std::move(socket)), asio::detached);
        }
    }
    static Task<void> echo(tcp::socket socket) {
        beast::error_code ec;
        socket.set_option(tcp::no_delay(true), ec);
        websocket::stream<tcp::socket> ws(std::move(socket));
        co_await ws.async_accept(asio::as_tuple(asio::use_awaitable));
        ws.binary(true);
        beast::flat_buffer buffer;
        for (;;) {
            auto [readError, n] = co_await ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
            if (readError) co_return;
            auto [writeError, written] = co_await ws.async_write(buffer.data(), asio::as_tuple(asio::use_awaitable));
            if (writeError) co_return;
            buffer.consume(n);
            (void)written;
        }
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};
BareEchoServer* bareServer = nullptr;

// One of the in-flight lanes: its calls one after another.
Task<void> echoCalls(std::shared_ptr<ZunoClient> c, int count) {
    for (int i = 0; i < count; ++i) {
        RequestEnvelope request{c->nextRPCID(), "bench", "echo", payload()};
        const ResponseEnvelope answer = co_await c->call(std::move(request));
        if (answer.status != 200 || answer.data.size() != kPayloadBytes) throw std::runtime_error("bad echo");
    }
}

void BM_ClientPipelinedCalls(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int done = 0;
        int failed = 0;
        for (int i = 0; i < n; ++i) {
            asio::co_spawn(mainExecutor(), echoCalls(client, kCallsPerRound / n), [&done, &failed](std::exception_ptr e) {
                ++done;
                failed += e ? 1 : 0;
            });
        }
        if (!runUntil([&] { return done == n; }, std::chrono::seconds(60)) || failed > 0) {
            state.SkipWithError("calls did not all come back");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRound);
}

// The same frames over a bare WebSocket to the bare echo server: n written at once, then one
// more for each echo read.
void BM_RawWebSocketEcho(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    tcp::resolver resolver(io);
    const std::string port = std::to_string(bareServer->port());
    asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", port));
    ws.next_layer().set_option(tcp::no_delay(true));
    ws.handshake("127.0.0.1:" + port, "/v1/im/connect");
    ws.binary(true);

    std::vector<Bytes> frames;
    for (int i = 0; i < n; ++i) {
        frames.push_back(EnvelopeCodec::encode(RequestEnvelope{static_cast<std::uint64_t>(i + 1), "bench", "echo", payload()}));
    }
    beast::flat_buffer buffer;
    for (auto _ : state) {
        int sent = 0;
        for (; sent < n; ++sent) ws.write(asio::buffer(frames[static_cast<std::size_t>(sent)]));
        for (int read = 0; read < kCallsPerRound; ++read) {
            ws.read(buffer);
            benchmark::DoNotOptimize(buffer.size());
            buffer.consume(buffer.size());
            if (sent < kCallsPerRound) ws.write(asio::buffer(frames[static_cast<std::size_t>(sent++ % n)]));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRound);
    beast::error_code ec;
    ws.close(websocket::close_code::normal, ec);
}

// A single round is short enough that one stall of either thread moves a whole run: both take
// their median over repetitions of at least half a second each, interleaved so a change in the
// machine's load falls on both alike.
constexpr int kRepetitions = 5;
constexpr double kMinSecondsPerRepetition = 0.5;
BENCHMARK(BM_ClientPipelinedCalls)
    ->Arg(kInFlight)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kMinSecondsPerRepetition)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_RawWebSocketEcho)
    ->Arg(kInFlight)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kMinSecondsPerRepetition)
    ->Repetitions(kRepetitions);


} // namespace

int main(int argc, char** argv) {
    // The client's per-frame diagnostics would otherwise flood the terminal.
    setLogSink([](const std::string&) {});
    {
        test::FakeServer fake;
        server = &fake;
        BareEchoServer bare;
        bareServer = &bare;
        fake.handle("bench", "echo", [](const test::FakeRequest& r) { return test::FakeReply::ok(r.envelope.data); });
        auto transport = std::make_shared<WSSTransport>(fake.wsURL(), "bench");
        client = std::make_shared<ZunoClient>(transport, nullptr, nullptr, std::nullopt, nullptr, nullptr);
        test::runTask(client->onOpen());

        bench::TimesReporter reporter(bench::TimesReporter::Clock::real);
        const bool ran = bench::runBenchmarks(argc, argv, reporter, /*interleave*/ true);

        test::runTask(client->close());
        runUntilIdle();
        client.reset();
        server = nullptr;
        bareServer = nullptr;

        if (!ran) return 1;
        const auto engine = reporter.seconds("BM_ClientPipelinedCalls");
        const auto raw = reporter.seconds("BM_RawWebSocketEcho");
        if (engine && raw) {
            const double calls = kCallsPerRound / *engine;
            const double echoes = kCallsPerRound / *raw;
            const double share = calls / echoes;
            std::printf("client calls/s = %.0f, bare echoes/s = %.0f (%d in flight, %d per round)\n", calls, echoes,
                        kInFlight, kCallsPerRound);
            std::printf("client calls / bare echoes = %.2fx of the bare rate (goal at least %.0f calls/s and %.1fx: %s)\n",
                        share, kGoalCallsPerSecond, kGoalShareOfRaw,
                        calls >= kGoalCallsPerSecond && share >= kGoalShareOfRaw ? "met" : "missed");
        }
    }
    setLogSink(nullptr);
    return 0;
}

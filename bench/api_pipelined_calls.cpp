// Many concurrent calls pipelined on one client WebSocket connection over loopback against the
// fake server's echo route, beside the bare echo: a bare WebSocket client against a bare WebSocket
// echo server (no routing, no envelope decoding, no call engine), both with the sockets' options
// of the client and the fake server (TCP_NODELAY). Both keep the same number of calls in flight
// for a round of calls, in the same run; the last lines print both rates and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/support/BareEcho.hpp"
#include "bench/support/TimesReporter.hpp"
#include "core/Network/WSSTransport.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"

using namespace zuno;

namespace {

constexpr int kInFlight = 128;
constexpr int kCallsPerRound = 4096;
constexpr double kGoalCallsPerSecond = 50'000;
constexpr double kGoalShareOfRaw = 0.5;

test::FakeServer* server = nullptr;
std::shared_ptr<ZunoClient> client;
bench::BareEchoServer* bareServer = nullptr;

void BM_ClientPipelinedCalls(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int done = 0;
        int failed = 0;
        for (int i = 0; i < n; ++i) {
            asio::co_spawn(mainExecutor(), bench::echoCalls(client, kCallsPerRound / n), [&done, &failed](std::exception_ptr e) {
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
    bench::BareEchoClient bare(bareServer->port(), static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(bare.round(kCallsPerRound));
    state.SetItemsProcessed(state.iterations() * kCallsPerRound);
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
        bench::BareEchoServer bare;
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

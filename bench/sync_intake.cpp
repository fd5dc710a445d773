// The intake of pushed message updates (envelope decode, typed field decode for events, pipeline
// position checks and SQLite projection with its stream position) against raw SQLite inserts of
// the same rows, in one run, two ways:
// - queued: the envelopes wait in the queue and are committed in groups, each in its own
//   savepoint, against raw inserts batched 500 per transaction (goal within 2x);
// - trickle: one envelope arrives at a time, as a live chat delivers them, each committed on its
//   own, against raw inserts of one row per transaction (goal within 3x).
// Usage: bench_sync_intake [count] [benchmark flags]; the default count is 20,000 (the trickle
// takes the first 5,000), the full workload is 100000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "bench/support/RawMessageInsert.hpp"
#include "bench/support/TimesReporter.hpp"
#include "core/Binlog/SQLiteObjectStore.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Sync/DecodedObjectFields.hpp"
#include "core/Sync/IntakeGroupLimits.hpp"
#include "core/Sync/ObjectUpdatePipeline.hpp"
#include "core/Sync/SQLiteSyncStateStore.hpp"
#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/support/ObjectUpdateFixture.hpp"

using namespace zuno;

namespace {

constexpr std::size_t rawBatchSize = 500;
std::size_t updateCount = 20'000;
constexpr std::size_t trickleLimit = 5'000;

std::string messageText(std::size_t i) {
    static const char* words[] = {"meeting", "tomorrow", "photo", "lunch", "weekend", "明天", "会议", "hello", "ok"};
    std::string s;
    for (std::size_t k = 0; k < 5; ++k) {
        if (k) s += ' ';
        s += words[(i * 7 + k * 13) % 9];
    }
    return s + " #" + std::to_string(i);
}

// The pushed frames (what arrives on the socket) and the rows they carry.
struct Workload {
    std::vector<Bytes> frames;
    std::vector<bench::RawMessageRow> rows;
};

const Workload& workload() {
    static const Workload w = [] {
        Workload w;
        test::ObjectUpdateFixture f(ZunoRuntimeObjectUpdateRegistry::schema());
        w.frames.reserve(updateCount);
        w.rows.reserve(updateCount);
        for (std::size_t i = 0; i < updateCount; ++i) {
            const auto id = static_cast<std::int64_t>(i + 1);
            bench::RawMessageRow r{id, static_cast<std::int64_t>(i % 50 + 1), 42, id, 1'700'000'000'000 + id,
                                   bytesOf(messageText(i)), Bytes{0x00}, messageText(i)};
            w.frames.push_back(f.envelope(1, 7, static_cast<std::uint64_t>(id))
                                   .create(20, id,
                                           {{"id", id},
                                            {"conversation_id", r.conv},
                                            {"sender_id", std::int64_t{42}},
                                            {"seq", r.seq},
                                            {"msg_type", std::int32_t{1}},
                                            {"payload", r.payload},
                                            {"sent_at", r.sent}})
                                   .bytes());
            w.rows.push_back(std::move(r));
        }
        return w;
    }();
    return w;
}

// Baseline: the same message rows and object records with bare prepared INSERTs, 500 per transaction.
void BM_RawBatchedInsert(benchmark::State& state) {
    const auto& w = workload();
    for (auto _ : state) {
        state.PauseTiming();
        auto path = bench::freshDatabasePath("sync-bench");
        { LocalDatabase migrate(path); }
        const double seconds = bench::insertRawMessageRows(path, w.rows, rawBatchSize);
        bench::removeDatabase(path);
        state.ResumeTiming();
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * w.rows.size()));
}

// Baseline of the trickle: the same rows, one message row and its object record per transaction.
void BM_RawSingleRowInserts(benchmark::State& state) {
    const auto& w = workload();
    const std::vector<bench::RawMessageRow> rows(w.rows.begin(), w.rows.begin() + std::min(trickleLimit, w.rows.size()));
    for (auto _ : state) {
        state.PauseTiming();
        auto path = bench::freshDatabasePath("sync-bench");
        { LocalDatabase migrate(path); }
        const double seconds = bench::insertRawMessageRows(path, rows, 1);
        bench::removeDatabase(path);
        state.ResumeTiming();
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}

// Every pushed frame through decode, field decode, and the pipeline's group apply with the
// SQLite projection, in groups of `groupSize` frames (the intake's default when all frames wait
// in the queue, one when they arrive one at a time).
void intake(benchmark::State& state, std::size_t frameCount, std::size_t groupSize) {
    const auto& w = workload();
    const auto messageDescriptor = *ZunoRuntimeObjectUpdateRegistry::make()->descriptor(20);
    const std::span<const Bytes> frames(w.frames.data(), std::min(frameCount, w.frames.size()));
    for (auto _ : state) {
        state.PauseTiming();
        auto path = bench::freshDatabasePath("sync-bench");
        {
            auto db = std::make_shared<LocalDatabase>(path);
            auto registry = ZunoRuntimeObjectUpdateRegistry::make();
            ObjectUpdatePipeline pipeline(
                registry,
                std::make_shared<SQLiteObjectStore>(db, registry, ZunoRuntimeObjectUpdateRegistry::schemaHash()),
                std::make_shared<SQLiteSyncStateStore>(db));
            state.ResumeTiming();
            std::int64_t seqSum = 0;
            std::vector<ObjectUpdateEnvelope> group;
            group.reserve(groupSize);
            for (std::size_t i = 0; i < frames.size(); i += groupSize) {
                group.clear();
                for (std::size_t k = i; k < std::min(frames.size(), i + groupSize); ++k) {
                    auto envelope = ObjectUpdateEnvelope::decode(frames[k]);
                    const auto& block = std::get<CreateBlock>(envelope.batch.blocks.front().value);
                    seqSum += decodeObjectFields(block.fields, block.presentMask, messageDescriptor).int64(4).value_or(0);
                    group.push_back(std::move(envelope));
                }
                for (const auto& outcome : pipeline.applyGroup(group))
                    if (outcome) state.SkipWithError("an envelope was refused");
            }
            benchmark::DoNotOptimize(seqSum);
            state.PauseTiming();
        }
        bench::removeDatabase(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
}

void BM_PushedMessageIntake(benchmark::State& state) { intake(state, workload().frames.size(), IntakeGroupLimits{}.maxEnvelopes); }

void BM_PushedMessageTrickle(benchmark::State& state) { intake(state, trickleLimit, 1); }

} // namespace

// Three repetitions each, interleaved; the ratios are of the medians.
BENCHMARK(BM_RawBatchedInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PushedMessageIntake)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_RawSingleRowInserts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PushedMessageTrickle)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    // A leading plain number is the workload size; everything else goes to the benchmark library.
    if (argc > 1 && argv[1][0] >= '0' && argv[1][0] <= '9') {
        updateCount = std::strtoull(argv[1], nullptr, 10);
        for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
        --argc;
    }
    // Wall time: the intake's disk writes are part of its cost, as they are of the baseline's.
    bench::TimesReporter reporter(bench::TimesReporter::Clock::real);
    if (!bench::runBenchmarks(argc, argv, reporter, /*interleave*/ true)) return 1;
    std::printf("intake of %zu pushed message updates in groups of %zu\n", workload().frames.size(),
                IntakeGroupLimits{}.maxEnvelopes);
    reporter.printRatio("BM_PushedMessageIntake", "BM_RawBatchedInsert", 2);
    std::printf("trickle of %zu pushed message updates, each taken in and committed on its own\n",
                std::min(trickleLimit, workload().frames.size()));
    reporter.printRatio("BM_PushedMessageTrickle", "BM_RawSingleRowInserts", 3);
    return 0;
}

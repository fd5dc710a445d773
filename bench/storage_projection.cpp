// Projecting message objects through SQLiteObjectStore against raw batched SQLite inserts of
// the same rows (object record and message row, same schema and FTS triggers), in one run. The
// last line prints the ratio and whether it met the goal.
// ZUNO_BENCH_OBJECTS overrides the default of 100,000 objects.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/RawMessageInsert.hpp"
#include "bench/support/TimesReporter.hpp"
#include "core/Binlog/SQLiteObjectStore.hpp"
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/LocalDatabaseSchema.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/core/Storage/ProjectionTestSupport.hpp"

using namespace zuno;
using namespace zuno::testing_storage;

namespace {

// Used both to cut the workload into update batches and as the rows per transaction of the raw
// insert, so both sides take the same rows in the same groups. The default 100,000 objects make
// 200 batches.
constexpr std::size_t batchSize = 500;

std::size_t objectCount() {
    // strtoull gives 0 for text that does not start with a number, which leaves the workload
    // without batches.
    if (const char* v = std::getenv("ZUNO_BENCH_OBJECTS")) return std::strtoull(v, nullptr, 10);
    return 100'000;
}

std::string messageText(std::size_t i) {
    static const char* words[] = {"meeting", "tomorrow", "photo", "lunch", "weekend", "project", "deadline",
                                  "明天", "会议", "照片", "周末", "hello", "thanks", "see you", "ok"};
    std::string s;
    for (std::size_t k = 0; k < 6; ++k) {
        if (k) s += ' ';
        // 7 and 13 share no factor with 15, so the six words of a text are distinct and
        // neighbouring texts start on different words. For i = 0 the indexes are 0, 13, 11, 9, 7,
        // 5. The word pattern repeats every 15 texts, and the number appended at the end keeps
        // them apart.
        s += words[(i * 7 + k * 13) % 15];
    }
    return s + " #" + std::to_string(i);
}

struct Workload {
    std::vector<ObjectUpdateBatch> batches;
    std::size_t objects = 0;
};

const Workload& workload() {
    // Built on the first call and then shared; both benchmarks fetch it before their timing loop,
    // so making the blocks is not measured.
    static const Workload w = [] {
        Workload w;
        w.objects = objectCount();
        for (std::size_t i = 0; i < w.objects; i += batchSize) {
            ObjectUpdateBatch batch;
            // The min cuts the last batch short: 1,200 objects give batches of 500, 500 and 200.
            // Type 20 is also the type_id the raw insert writes, and ids start at 1.
            for (std::size_t k = i; k < std::min(w.objects, i + batchSize); ++k)
                batch.blocks.push_back(createBlock(20, static_cast<std::int64_t>(k + 1),
                                                   textMessageFields(static_cast<std::int64_t>(k % 50 + 1),
                                                                     static_cast<std::int64_t>(k + 1),
                                                                     messageText(k))));
            w.batches.push_back(std::move(batch));
        }
        return w;
    }();
    return w;
}

// The baseline: the same rows written with bare prepared INSERTs, one transaction per batch.
void BM_RawBatchedInsert(benchmark::State& state) {
    const auto& w = workload();
    // Precomputed row values: the raw path does no decoding.
    std::vector<bench::RawMessageRow> rows;
    rows.reserve(w.objects);
    for (const auto& batch : w.batches)
        for (const auto& block : batch.blocks) {
            const auto& c = std::get<CreateBlock>(block.value);
            // Ids are index + 1, so this recovers the index and the row gets the same conversation
            // and text as in workload(). Object 51 has k = 50 and lands in conversation 1. Change
            // the formulas there and here together.
            std::size_t k = static_cast<std::size_t>(c.objectID - 1);
            rows.push_back({c.objectID, static_cast<std::int64_t>(k % 50 + 1), 42, c.objectID,
                            1'700'000'000'000 + c.objectID, bytesOf(messageText(k)), c.presentMask.toBytes(),
                            messageText(k)});
        }
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration inserts the same ids, so each needs an empty, newly migrated file.
        auto path = bench::freshDatabasePath("projection");
        { sql::Database schema(path); localDatabaseMigrator().migrate(schema); }
        const double seconds = bench::insertRawMessageRows(path, rows, batchSize);
        bench::removeDatabase(path);
        state.ResumeTiming();
        // The benchmark is registered with manual time, so this value is what it reports;
        // migrating, opening and deleting the file stay out of it.
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * w.objects));
}

void BM_ProjectMessages(benchmark::State& state) {
    const auto& w = workload();
    for (auto _ : state) {
        state.PauseTiming();
        auto path = bench::freshDatabasePath("projection");
        {
            auto db = std::make_shared<LocalDatabase>(path);
            // The hash string is the same one insertRawMessageRows stores in schema_hash.
            SQLiteObjectStore store(db, runtimeLikeRegistry(), "zunora-runtime");
            // The clock runs only around the apply calls. Opening the database comes before it,
            // and the destructors at the end of this scope run after it is paused again.
            state.ResumeTiming();
            for (const auto& batch : w.batches) store.apply(batch);
            state.PauseTiming();
        }
        // The scope has closed by now, so the store and this function's hold on the database are
        // gone before the files are deleted.
        bench::removeDatabase(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * w.objects));
}

} // namespace

BENCHMARK(BM_RawBatchedInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
// Two fixed iterations, each a pass over the whole workload, instead of letting the library pick a
// count.
BENCHMARK(BM_ProjectMessages)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    // Wall time: the disk writes are part of the cost on both sides.
    bench::TimesReporter reporter(bench::TimesReporter::Clock::real);
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;
    std::printf("projection of %zu message objects\n", workload().objects);
    // The result is dropped, so a missed goal still exits with 0; only a failed benchmark run
    // exits with 1.
    reporter.printRatio("BM_ProjectMessages", "BM_RawBatchedInsert", 2);
    return 0;
}

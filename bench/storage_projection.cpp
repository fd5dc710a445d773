// Projecting message objects through SQLiteObjectStore against raw batched SQLite inserts of
// the same rows (object record and message row, same schema and FTS triggers), in one run.
// ZUNO_BENCH_OBJECTS overrides the default of 100,000 objects.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

constexpr std::size_t batchSize = 500;

std::size_t objectCount() {
    if (const char* v = std::getenv("ZUNO_BENCH_OBJECTS")) return std::strtoull(v, nullptr, 10);
    return 100'000;
}

std::string messageText(std::size_t i) {
    static const char* words[] = {"meeting", "tomorrow", "photo", "lunch", "weekend", "project", "deadline",
                                  "明天", "会议", "照片", "周末", "hello", "thanks", "see you", "ok"};
    std::string s;
    for (std::size_t k = 0; k < 6; ++k) {
        if (k) s += ' ';
        s += words[(i * 7 + k * 13) % 15];
    }
    return s + " #" + std::to_string(i);
}

struct Workload {
    std::vector<ObjectUpdateBatch> batches;
    std::size_t objects = 0;
};

const Workload& workload() {
    static const Workload w = [] {
        Workload w;
        w.objects = objectCount();
        for (std::size_t i = 0; i < w.objects; i += batchSize) {
            ObjectUpdateBatch batch;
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

std::filesystem::path freshDatabasePath() {
    static std::filesystem::path dir = paths::makeTempDirectory();
    static int n = 0;
    auto p = dir / ("bench-" + std::to_string(++n) + ".db");
    return p;
}

void removeDatabase(const std::filesystem::path& p) {
    for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(p.string() + s);
}

double rawSecondsPerRun = 0;

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The baseline: the same rows written with bare prepared INSERTs, one transaction per batch.
void BM_RawBatchedInsert(benchmark::State& state) {
    const auto& w = workload();
    // Precomputed row values: the raw path does no decoding.
    struct Row {
        std::int64_t id, conv, sender, seq, sent;
        Bytes payload, mask;
        std::string text;
    };
    std::vector<Row> rows;
    rows.reserve(w.objects);
    for (const auto& batch : w.batches)
        for (const auto& block : batch.blocks) {
            const auto& c = std::get<CreateBlock>(block.value);
            std::size_t k = static_cast<std::size_t>(c.objectID - 1);
            rows.push_back({c.objectID, static_cast<std::int64_t>(k % 50 + 1), 42, c.objectID,
                            1'700'000'000'000 + c.objectID, bytesOf(messageText(k)), c.presentMask.data,
                            messageText(k)});
        }
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto path = freshDatabasePath();
        { sql::Database schema(path); localDatabaseMigrator().migrate(schema); }
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        sqlite3_stmt* obj = nullptr;
        sqlite3_stmt* msg = nullptr;
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO object_records (type_id, object_id, schema_hash, payload, present_mask, "
                                 "deleted, local_updated_at_ms) VALUES (20, ?, 'zunora-runtime', ?, ?, 0, ?)",
                                 -1, &obj, nullptr),
              db);
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO messages (message_id, conversation_id, sender_id, seq, msg_type, payload, "
                                 "nonce, sent_at_ms, recalled, edited_at_ms, parent_message_id, decoded_text) "
                                 "VALUES (?, ?, ?, ?, 1, ?, X'', ?, 0, 0, 0, ?)",
                                 -1, &msg, nullptr),
              db);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < rows.size(); i += batchSize) {
            check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
            for (std::size_t k = i; k < std::min(rows.size(), i + batchSize); ++k) {
                const Row& r = rows[k];
                sqlite3_bind_int64(obj, 1, r.id);
                sqlite3_bind_blob(obj, 2, r.payload.data(), static_cast<int>(r.payload.size()), SQLITE_STATIC);
                sqlite3_bind_blob(obj, 3, r.mask.data(), static_cast<int>(r.mask.size()), SQLITE_STATIC);
                sqlite3_bind_int64(obj, 4, Date::now().milliseconds());
                check(sqlite3_step(obj), db);
                sqlite3_reset(obj);
                sqlite3_bind_int64(msg, 1, r.id);
                sqlite3_bind_int64(msg, 2, r.conv);
                sqlite3_bind_int64(msg, 3, r.sender);
                sqlite3_bind_int64(msg, 4, r.seq);
                sqlite3_bind_blob(msg, 5, r.payload.data(), static_cast<int>(r.payload.size()), SQLITE_STATIC);
                sqlite3_bind_int64(msg, 6, r.sent);
                sqlite3_bind_text(msg, 7, r.text.data(), static_cast<int>(r.text.size()), SQLITE_STATIC);
                check(sqlite3_step(msg), db);
                sqlite3_reset(msg);
            }
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        sqlite3_finalize(obj);
        sqlite3_finalize(msg);
        sqlite3_close(db);
        removeDatabase(path);
        state.ResumeTiming();
    }
    rawSecondsPerRun = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * w.objects));
}

void BM_ProjectMessages(benchmark::State& state) {
    const auto& w = workload();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto path = freshDatabasePath();
        {
            auto db = std::make_shared<LocalDatabase>(path);
            SQLiteObjectStore store(db, runtimeLikeRegistry(), "zunora-runtime");
            state.ResumeTiming();
            auto start = std::chrono::steady_clock::now();
            for (const auto& batch : w.batches) store.apply(batch);
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
        }
        removeDatabase(path);
        state.ResumeTiming();
    }
    double perRun = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * w.objects));
    if (rawSecondsPerRun > 0) {
        state.counters["ratio_vs_raw"] = perRun / rawSecondsPerRun;
        std::printf("projection of %zu message objects: %.3f s, raw batched inserts %.3f s, ratio %.2fx (goal <= 2x)\n",
                    w.objects, perRun, rawSecondsPerRun, perRun / rawSecondsPerRun);
    }
}

} // namespace

BENCHMARK(BM_RawBatchedInsert)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ProjectMessages)->Unit(benchmark::kMillisecond)->Iterations(2);

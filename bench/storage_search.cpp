// Message search through LocalDatabase against the same raw FTS5 trigram query in one run,
// over 1,000,000 messages (ZUNO_BENCH_MESSAGES overrides). The database is built once per run
// and removed at the end; the last line says whether every query met the goal.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/support/ScratchDirectory.hpp"
#include "bench/support/TimesReporter.hpp"
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/LocalDatabaseSchema.hpp"
#include "platform/foundation/Paths.hpp"

using namespace zuno;

namespace {

std::size_t messageCount() {
    // The rare word first appears at index 7, so a count below 8 builds a database in which the
    // rare query finds nothing.
    if (const char* v = std::getenv("ZUNO_BENCH_MESSAGES")) return std::strtoull(v, nullptr, 10);
    return 1'000'000;
}

void check(int rc, sqlite3* db) {
    // Prepare and exec answer OK while step answers ROW or DONE, so one check serves them all.
    // Anything else ends the process, and no ratio is printed from a half-built database.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// Short chat lines; "needle" is in one message of 10,000, "weekend" in about one of 15.
std::string messageText(std::size_t i) {
    static const char* words[] = {"meeting", "tomorrow", "photo", "lunch",  "weekend", "project", "deadline", "明天",
                                  "会议",    "照片",     "周末",  "hello", "thanks",  "see you", "ok"};
    // The three words are the base-15 digits of i, lowest first: i = 241 is 1 + 1*15 + 1*225 and
    // gives "tomorrow tomorrow tomorrow". The pattern repeats every 3,375 messages, and 3,375 -
    // 14*14*14 = 631 of those hold a given word such as "weekend" in at least one place.
    std::string s = words[i % 15];
    s += ' ';
    s += words[(i / 15) % 15];
    s += ' ';
    s += words[(i / 225) % 15];
    // Matches i = 7, 10,007, 20,007 and so on, which makes 100 hits in the default million.
    if (i % 10'000 == 7) s += " needle";
    return s;
}

const std::filesystem::path& databasePath() {
    // Runs on the first call, which each benchmark makes before its timing loop, so the build is
    // not measured. All four registered benchmarks then query this same file.
    static const std::filesystem::path path = [] {
        auto p = bench::scratchDirectory() / "search.db";
        { sql::Database schema(p); localDatabaseMigrator().migrate(schema); }
        sqlite3* db = nullptr;
        sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // WAL mode stays with the file, while synchronous and cache_size hold for this connection
        // only and do not carry over to the ones being measured. The negative cache size is in
        // KiB, so about 200 MB. Without syncing, a power cut could damage the file, which matters
        // little for one rebuilt each run.
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF; PRAGMA cache_size = -200000",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        // Only messages is written here; messages_fts, which the queries search, is filled by the
        // schema's triggers.
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO messages (message_id, conversation_id, seq, msg_type, payload, "
                                 "decoded_text) VALUES (?, ?, ?, 1, X'', ?)",
                                 -1, &st, nullptr),
              db);
        const std::size_t n = messageCount();
        // One transaction for all rows; otherwise each insert would be committed on its own and
        // the build would take far longer.
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        for (std::size_t i = 0; i < n; ++i) {
            std::string text = messageText(i);
            sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(i + 1));
            sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(i % 200 + 1));
            sqlite3_bind_int64(st, 3, static_cast<sqlite3_int64>(i + 1));
            // SQLITE_TRANSIENT makes SQLite copy the text, because the binding outlasts this
            // string, which dies at the end of the turn.
            sqlite3_bind_text(st, 4, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            check(sqlite3_step(st), db);
            // A statement that has been stepped must be reset before it can be bound again.
            sqlite3_reset(st);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_finalize(st);
        // Moves the log into the main file and empties it, so the queries do not have to read
        // through a large WAL. The statement is finalized before the close, which SQLite refuses
        // while statements are open.
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

struct Hit {
    std::int64_t messageId;
    std::int64_t conversationId;
    std::string snippet;
};

// The baseline: the same statement run straight on sqlite3, rows copied out.
std::vector<Hit> rawSearch(sqlite3* db, sqlite3_stmt* st, const std::string& query) {
    // Inside double quotes FTS5 reads the query as one phrase and not as operators. A query passed
    // here must not hold a double quote itself.
    std::string match = "\"" + query + "\"";
    sqlite3_bind_text(st, 1, match.data(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
    std::vector<Hit> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // The text is fetched before sqlite3_column_bytes is asked, so the length is that of the
        // UTF-8 form. A NULL snippet becomes an empty string.
        auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        out.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1),
                       s ? std::string(s, static_cast<std::size_t>(sqlite3_column_bytes(st, 2))) : std::string()});
    }
    // The loop stops on any code but ROW; this tells the normal end from an error, so a partial
    // result is never timed as a full one.
    check(rc, db);
    sqlite3_reset(st);
    return out;
}

// A rare word (about 100 hits per million) and a common one (tens of thousands).
const char* const rareWord = "needle";
const char* const commonWord = "weekend";

void BM_RawTrigramQuery(benchmark::State& state, const char* query) {
    const auto& path = databasePath();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    // Prepared once, outside the loop, so an iteration costs the bind, the steps and the copying.
    // There is no ORDER BY or LIMIT, so every match is joined, given a snippet and copied. The
    // join relies on the FTS rowid being the message id.
    check(sqlite3_prepare_v2(db,
                             "SELECT m.message_id, m.conversation_id,\n"
                             "       snippet(messages_fts, 0, '<b>', '</b>', '\xE2\x80\xA6', 20) AS snippet\n"
                             "FROM messages_fts\n"
                             "JOIN messages m ON m.message_id = messages_fts.rowid\n"
                             "WHERE messages_fts MATCH ?\n"
                             "  AND m.recalled = 0",
                             -1, &st, nullptr),
          db);
    std::size_t hits = 0;
    for (auto _ : state) {
        auto r = rawSearch(db, st, query);
        hits = r.size();
        benchmark::DoNotOptimize(r);
    }
    // The count from the last iteration; set beside the counter of BM_SearchMessages it shows
    // whether both sides return the same number of rows.
    state.counters["hits"] = static_cast<double>(hits);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_SearchMessages(benchmark::State& state, const char* query) {
    // Opened before the loop, so only searchMessages itself is timed.
    LocalDatabase db(databasePath());
    std::size_t hits = 0;
    for (auto _ : state) {
        auto r = db.searchMessages(query, 0);
        hits = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

} // namespace

// The second argument becomes the end of the name, as in "BM_RawTrigramQuery/rare". main builds
// the same names to find the results, so the two must change together.
BENCHMARK_CAPTURE(BM_RawTrigramQuery, rare, rareWord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawTrigramQuery, common, commonWord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchMessages, rare, rareWord)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchMessages, common, commonWord)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // CPU time: the queries wait for nothing, and it is steadier on a shared machine.
    bench::TimesReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;
    constexpr double goal = 1.2;
    bool met = true;
    bool measured = false;
    for (const char* kind : {"rare", "common"}) {
        const auto r = reporter.printRatio(std::string("BM_SearchMessages/") + kind, std::string("BM_RawTrigramQuery/") + kind, goal);
        if (r) measured = true;
        // A pair without a ratio counts neither for nor against the goal. If only "rare" was
        // measured, it alone decides the last line; if neither was, measured stays false and the
        // line is not printed.
        met = met && r.value_or(true);
    }
    if (measured) std::printf("search within %gx of the raw FTS5 query for every query: %s\n", goal, met ? "met" : "missed");
    return 0;
}

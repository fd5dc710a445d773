/*
 * Times plain SQLite inserts and supplies the small database helpers the other benchmarks share. A
 * caller takes a path from freshDatabasePath, migrates the schema into it, hands it to
 * insertRawMessageRows and deletes it with removeDatabase. Each row becomes one object_records row
 * and one messages row in the same transaction. Errors from preparing, stepping and committing end
 * the process, so a returned time stands for a complete insert.
 */
#pragma once
// The SQLite baseline of the storage benchmarks: message rows and their object records written
// with bare prepared INSERTs, a fixed number per transaction, into an already migrated file.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/ScratchDirectory.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno::bench {

// Callers fill this by position, and the first five fields share one type, so a changed order
// would still compile and put values in the wrong columns.
struct RawMessageRow {
    std::int64_t id = 0, conv = 0, sender = 0, seq = 0, sent = 0;
    Bytes payload;
    Bytes mask; // the object record's present mask
    std::string text;
};

inline void checkSqlite(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

inline std::filesystem::path freshDatabasePath(const std::string& stem) {
    // One counter for the whole process, since the function is inline: the stem "projection" gives
    // projection-1.db, then projection-2.db, and stems can share it without clashing.
    static int n = 0;
    return scratchDirectory() / (stem + "-" + std::to_string(++n) + ".db");
}

inline void removeDatabase(const std::filesystem::path& p) {
    // In WAL mode SQLite keeps the -wal and -shm files beside the database and usually deletes
    // them on the last close. Removing a file that is not there is no error. Close every
    // connection first.
    for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(p.string() + s);
}

// Seconds spent inserting; opening and preparing are not timed.
inline double insertRawMessageRows(const std::filesystem::path& path, const std::vector<RawMessageRow>& rows,
                                   std::size_t batchSize) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // With NORMAL in WAL mode the log is synced at checkpoints and not at each commit.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* obj = nullptr;
    sqlite3_stmt* msg = nullptr;
    checkSqlite(sqlite3_prepare_v2(db,
                                   "INSERT INTO object_records (type_id, object_id, schema_hash, payload, present_mask, "
                                   "deleted, local_updated_at_ms) VALUES (20, ?, 'zunora-runtime', ?, ?, 0, ?)",
                                   -1, &obj, nullptr),
                db);
    checkSqlite(sqlite3_prepare_v2(db,
                                   "INSERT INTO messages (message_id, conversation_id, sender_id, seq, msg_type, payload, "
                                   "nonce, sent_at_ms, recalled, edited_at_ms, parent_message_id, decoded_text) "
                                   "VALUES (?, ?, ?, ?, 1, ?, X'', ?, 0, 0, 0, ?)",
                                   -1, &msg, nullptr),
                db);
    const auto start = std::chrono::steady_clock::now();
    // batchSize must be above 0, or i would never advance. The last transaction takes what is
    // left: 1,100 rows by 500 run as 500, 500 and 100.
    for (std::size_t i = 0; i < rows.size(); i += batchSize) {
        // IMMEDIATE takes the write lock at once, so another writer shows up here and not at the
        // first insert.
        checkSqlite(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        for (std::size_t k = i; k < std::min(rows.size(), i + batchSize); ++k) {
            const RawMessageRow& r = rows[k];
            sqlite3_bind_int64(obj, 1, r.id);
            // Bound without a copy; rows outlives the loop and is not changed, so the pointers
            // hold through the step.
            sqlite3_bind_blob(obj, 2, r.payload.data(), static_cast<int>(r.payload.size()), SQLITE_STATIC);
            sqlite3_bind_blob(obj, 3, r.mask.data(), static_cast<int>(r.mask.size()), SQLITE_STATIC);
            // Read once per row, so the clock call is part of the measured time.
            sqlite3_bind_int64(obj, 4, Date::now().milliseconds());
            checkSqlite(sqlite3_step(obj), db);
            sqlite3_reset(obj);
            sqlite3_bind_int64(msg, 1, r.id);
            sqlite3_bind_int64(msg, 2, r.conv);
            sqlite3_bind_int64(msg, 3, r.sender);
            sqlite3_bind_int64(msg, 4, r.seq);
            sqlite3_bind_blob(msg, 5, r.payload.data(), static_cast<int>(r.payload.size()), SQLITE_STATIC);
            sqlite3_bind_int64(msg, 6, r.sent);
            sqlite3_bind_text(msg, 7, r.text.data(), static_cast<int>(r.text.size()), SQLITE_STATIC);
            checkSqlite(sqlite3_step(msg), db);
            sqlite3_reset(msg);
        }
        checkSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    // Taken after the last COMMIT but before the close, so a checkpoint made while closing is not
    // counted, whereas those SQLite runs during commits are.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sqlite3_finalize(obj);
    sqlite3_finalize(msg);
    sqlite3_close(db);
    return seconds;
}

} // namespace zuno::bench

/*
 * Starts, waits for and stops the engine's two tasks by blocking on their handles, then exposes
 * the results as plain vectors that tests compare with ==. Stored state is read through the
 * database's own connection, and requests are decoded again from the envelopes the server
 * recorded.
 */
#pragma once
// Running the bootstrap engine to its end, reading what it wrote, and reading back the history
// requests a fake server received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Binlog/BinlogReader.hpp"
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/RecordCoding.hpp"
#include "core/Storage/Statement.hpp"
#include "core/Sync/SyncEngine.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno::synctest {

// Every row of R's table, by key.
template <class R>
std::vector<R> rowsOf(LocalDatabase& db) {
    std::string sql = "SELECT ";
    const auto& columns = storage::RecordTable<R>::columns;
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + std::string(columns[i]);
    // The first listed column serves as the sort key, so results do not depend on insertion order.
    sql += " FROM " + std::string(R::tableName) + " ORDER BY " + std::string(columns[0]);
    auto& conn = db.connection();
    return conn.read([&] {
        std::vector<R> out;
        auto& st = conn.prepared(sql);
        while (st.step()) out.push_back(storage::RecordTable<R>::read(storage::RowReader(st)));
        st.reset();
        return out;
    });
}

// Raw SQL beside the operations (test triggers).
inline void executeSQL(LocalDatabase& db, const std::string& script) {
    auto& conn = db.connection();
    conn.write([&] { conn.execute(script); });
}

// A missing task fails the test but returns only from this helper, so the caller's next lines
// still run.
inline void awaitBootstrap(const SyncEngine& engine) {
    auto task = engine.bootstrapTask();
    ASSERT_TRUE(task);
    test::runTask(task->wait());
}

// Stops the engine and waits until both of its tasks have ended.
inline void stopAndWait(SyncEngine& engine) {
    engine.stop();
    // Handles outlive the stop, so they can still be waited on; an engine never started has none
    // and is skipped.
    if (auto t = engine.bootstrapTask()) test::runTask(t->wait());
    if (auto t = engine.eventTask()) test::runTask(t->wait());
}

// A beforeSeq of 0 asks for the newest page.
struct HistoryRequest {
    std::int64_t conversationID = 0;
    std::int64_t beforeSeq = 0;
    std::int64_t limit = 0;
    bool operator==(const HistoryRequest&) const = default;
};

inline std::vector<HistoryRequest> historyRequests(const test::FakeServer& server) {
    std::vector<HistoryRequest> out;
    for (const auto& r : server.received()) {
        if (r.envelope.route != "im" || r.envelope.action != "pull_history") continue;
        BinlogReader reader(r.envelope.data);
        HistoryRequest h;
        // The varints carry no field names, so these reads must keep the order conversation,
        // bound, limit.
        h.conversationID = reader.readVarint();
        h.beforeSeq = reader.readVarint();
        h.limit = reader.readVarint();
        out.push_back(h);
    }
    return out;
}

// With 120 messages and pages of 50 this gives 0, 71, 21.
inline std::vector<std::int64_t> boundsFor(const test::FakeServer& server, std::int64_t conversationID) {
    std::vector<std::int64_t> out;
    for (const auto& h : historyRequests(server)) {
        if (h.conversationID == conversationID) out.push_back(h.beforeSeq);
    }
    return out;
}

inline std::vector<std::int64_t> seqsOf(LocalDatabase& db, std::int64_t conversationID) {
    std::vector<std::int64_t> out;
    // Rows beyond the 100000 limit would be missing from the result.
    for (const auto& m : db.messages(conversationID, 100000)) out.push_back(m.seq);
    return out;
}

// Both ends are included: 6 to 8 gives 6, 7, 8, and from above to gives an empty vector.
inline std::vector<std::int64_t> seqRange(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> out;
    for (auto s = from; s <= to; ++s) out.push_back(s);
    return out;
}

} // namespace zuno::synctest

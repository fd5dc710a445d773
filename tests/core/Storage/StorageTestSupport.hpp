/*
 * Shared helpers for the storage tests: a counter of read-model change postings, a maker of empty
 * directories, a message builder and two raw-query readers. The readers run inside the database's
 * read() and go round the record types, so a test can check what a row really holds. When a query
 * gives no row they return a marker value.
 */
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/ReadModelNotification.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno::testing_storage {

// Counts "ZunoCore.LocalReadModelDidChange" postings while alive.
class ReadModelChangeCounter {
public:
    ReadModelChangeCounter()
        : observation_(NotificationCenter::defaultCenter(), localReadModelDidChangeNotification,
                       [this](const Notification&) { ++count_; }) {}
    int count() const { return count_.load(); }

private:
    // Declared before observation_, so it exists before the callback can run and outlives the
    // observation when the object is destroyed.
    std::atomic<int> count_{0};
    NotificationObservation observation_;
};

// A fresh directory under the test program's private data root.
inline std::filesystem::path freshDirectory(const std::string& name) {
    // The number keeps two calls with the same name apart; remove_all then clears what an earlier
    // run left there.
    static int counter = 0;
    auto dir = paths::dataRoot() / "storage-tests" / (name + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir);
    paths::ensurePrivateDirectory(dir);
    return dir;
}

inline DBMessage textMessage(std::int64_t id, std::int64_t conversationId, std::int64_t seq,
                             std::optional<std::string> text) {
    DBMessage m;
    m.messageId = id;
    m.conversationId = conversationId;
    m.senderId = 7;
    m.seq = seq;
    m.msgType = 1;
    // The text is read here, before the move below takes it away.
    if (text) m.payload = bytesOf(*text);
    m.sentAtMs = 1'700'000'000'000 + seq;
    m.decodedText = std::move(text);
    return m;
}

// First column of the first row of a raw query, as an integer.
inline std::int64_t scalarInt(sql::Database& db, const std::string& query, std::vector<sql::Value> args = {}) {
    return db.read([&] {
        auto& st = db.prepared(query);
        st.bindAll(args);
        // The value is taken before the reset; -1 means there was no row.
        std::int64_t v = st.step() ? st.int64At(0) : -1;
        st.reset();
        return v;
    });
}

inline std::string scalarText(sql::Database& db, const std::string& query, std::vector<sql::Value> args = {}) {
    return db.read([&] {
        auto& st = db.prepared(query);
        st.bindAll(args);
        std::string v = st.step() ? st.textAt(0) : std::string("<no row>");
        st.reset();
        return v;
    });
}

} // namespace zuno::testing_storage

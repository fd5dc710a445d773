// The conversation store's read-model replacement with 1,000 conversations of 200 messages each,
// beside a raw SQLite read of the same rows in the same run:
// - BM_RawRead: bare prepared SELECTs of every conversation and its newest 200 messages, every
//   column copied out (the baseline);
// - BM_ReplaceReadModel: replaceReadModel alone, with the store already holding the previous
//   reload's rows (as it does after every change);
// - BM_ReloadIntoStore: what one read-model change costs the app: the session's reload through
//   LocalDatabase, the conversion into the store's records and replaceReadModel.
// Both ratios to the raw read are printed; the last line is replaceReadModel's, with the goal
// (within 3x) and whether it was met.
// ZUNO_BENCH_CONVERSATIONS and ZUNO_BENCH_MESSAGES override 1,000 and 200.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/App/ConversationFeed.hpp"
#include "app/Conversation/ConversationStore.hpp"
#include "bench/support/RawMessageInsert.hpp"
#include "bench/support/TimesReporter.hpp"
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/LocalDatabaseSchema.hpp"
#include "platform/foundation/UserDefaults.hpp"

using namespace zuno;

namespace {

constexpr std::int64_t me = 42;

std::size_t setting(const char* name, std::size_t fallback) {
    if (const char* v = std::getenv(name)) return std::strtoull(v, nullptr, 10);
    return fallback;
}

std::size_t conversationCount() { return setting("ZUNO_BENCH_CONVERSATIONS", 1000); }
std::size_t messagesPerConversation() { return setting("ZUNO_BENCH_MESSAGES", 200); }

std::string messageText(std::size_t i) {
    static const char* words[] = {"meeting", "tomorrow", "photo", "lunch", "weekend", "project", "deadline",
                                  "明天", "会议", "照片", "周末", "hello", "thanks", "see you", "ok"};
    std::string s;
    for (std::size_t k = 0; k < 5; ++k) {
        if (k) s += ' ';
        s += words[(i * 7 + k * 13) % 15];
    }
    return s + " #" + std::to_string(i);
}

// One migrated database holding the workload, written once with bare INSERTs.
const std::filesystem::path& workloadDatabase() {
    static const std::filesystem::path path = [] {
        auto p = bench::freshDatabasePath("read-model");
        { sql::Database schema(p); localDatabaseMigrator().migrate(schema); }
        sqlite3* db = nullptr;
        sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* conv = nullptr;
        sqlite3_stmt* msg = nullptr;
        bench::checkSqlite(sqlite3_prepare_v2(db,
                                              "INSERT INTO conversations (conversation_id, conv_type, peer_user_id, title, "
                                              "last_message_preview, last_message_at_ms, unread_count) VALUES (?, ?, ?, ?, '', ?, ?)",
                                              -1, &conv, nullptr),
                           db);
        bench::checkSqlite(sqlite3_prepare_v2(db,
                                              "INSERT INTO messages (message_id, conversation_id, sender_id, seq, msg_type, "
                                              "payload, nonce, sent_at_ms, recalled, edited_at_ms, parent_message_id, "
                                              "decoded_text) VALUES (?, ?, ?, ?, 1, ?, X'', ?, 0, 0, 0, ?)",
                                              -1, &msg, nullptr),
                           db);
        std::int64_t id = 1;
        for (std::size_t c = 0; c < conversationCount(); ++c) {
            const auto conversationID = static_cast<std::int64_t>(1000 + c);
            const std::string title = "chat " + std::to_string(c);
            sqlite3_bind_int64(conv, 1, conversationID);
            sqlite3_bind_int(conv, 2, c % 5 == 0 ? 2 : 1);
            sqlite3_bind_int64(conv, 3, static_cast<std::int64_t>(2000 + c));
            sqlite3_bind_text(conv, 4, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(conv, 5, 1'700'000'000'000 + static_cast<std::int64_t>(c));
            sqlite3_bind_int(conv, 6, static_cast<int>(c % 7));
            bench::checkSqlite(sqlite3_step(conv), db);
            sqlite3_reset(conv);
            for (std::size_t m = 0; m < messagesPerConversation(); ++m, ++id) {
                const std::string text = messageText(static_cast<std::size_t>(id));
                sqlite3_bind_int64(msg, 1, id);
                sqlite3_bind_int64(msg, 2, conversationID);
                sqlite3_bind_int64(msg, 3, m % 2 ? me : static_cast<std::int64_t>(2000 + c));
                sqlite3_bind_int64(msg, 4, static_cast<std::int64_t>(m + 1));
                sqlite3_bind_blob(msg, 5, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(msg, 6, 1'700'000'000'000 + id);
                sqlite3_bind_text(msg, 7, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                bench::checkSqlite(sqlite3_step(msg), db);
                sqlite3_reset(msg);
            }
        }
        sqlite3_finalize(conv);
        sqlite3_finalize(msg);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

struct RawConversation {
    std::int64_t id = 0, peer = 0, group = 0, lastAt = 0, lastSeq = 0, cleared = 0, pinnedAt = 0;
    int type = 0, unread = 0, pinned = 0, muted = 0, hidden = 0;
    std::string title, preview;
};

struct RawMessage {
    std::int64_t id = 0, conversation = 0, sender = 0, seq = 0, sentAt = 0, editedAt = 0, parent = 0;
    int type = 0, recalled = 0;
    Bytes payload, nonce;
    std::string text;
};

std::string textColumn(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

Bytes blobColumn(sqlite3_stmt* st, int i) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
    return p ? Bytes(p, p + sqlite3_column_bytes(st, i)) : Bytes();
}

// The baseline: the same rows with bare prepared statements, every column copied out.
void BM_RawRead(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(workloadDatabase().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* convs = nullptr;
    sqlite3_stmt* msgs = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT conversation_id, conv_type, peer_user_id, group_id, last_message_preview, "
                       "last_message_at_ms, unread_count, title, is_pinned, pinned_at_ms, is_muted, is_hidden, "
                       "last_message_seq, cleared_until_seq FROM conversations WHERE is_hidden = 0",
                       -1, &convs, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT message_id, conversation_id, sender_id, seq, msg_type, payload, nonce, sent_at_ms, "
                       "recalled, edited_at_ms, parent_message_id, decoded_text FROM messages WHERE conversation_id = ? "
                       "ORDER BY seq DESC LIMIT ?",
                       -1, &msgs, nullptr);
    std::size_t rows = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        std::vector<RawConversation> conversations;
        while (sqlite3_step(convs) == SQLITE_ROW) {
            RawConversation c;
            c.id = sqlite3_column_int64(convs, 0);
            c.type = sqlite3_column_int(convs, 1);
            c.peer = sqlite3_column_int64(convs, 2);
            c.group = sqlite3_column_int64(convs, 3);
            c.preview = textColumn(convs, 4);
            c.lastAt = sqlite3_column_int64(convs, 5);
            c.unread = sqlite3_column_int(convs, 6);
            c.title = textColumn(convs, 7);
            c.pinned = sqlite3_column_int(convs, 8);
            c.pinnedAt = sqlite3_column_int64(convs, 9);
            c.muted = sqlite3_column_int(convs, 10);
            c.hidden = sqlite3_column_int(convs, 11);
            c.lastSeq = sqlite3_column_int64(convs, 12);
            c.cleared = sqlite3_column_int64(convs, 13);
            conversations.push_back(std::move(c));
        }
        sqlite3_reset(convs);
        std::vector<RawMessage> messages;
        for (const auto& c : conversations) {
            sqlite3_bind_int64(msgs, 1, c.id);
            sqlite3_bind_int64(msgs, 2, 200);
            while (sqlite3_step(msgs) == SQLITE_ROW) {
                RawMessage m;
                m.id = sqlite3_column_int64(msgs, 0);
                m.conversation = sqlite3_column_int64(msgs, 1);
                m.sender = sqlite3_column_int64(msgs, 2);
                m.seq = sqlite3_column_int64(msgs, 3);
                m.type = sqlite3_column_int(msgs, 4);
                m.payload = blobColumn(msgs, 5);
                m.nonce = blobColumn(msgs, 6);
                m.sentAt = sqlite3_column_int64(msgs, 7);
                m.recalled = sqlite3_column_int(msgs, 8);
                m.editedAt = sqlite3_column_int64(msgs, 9);
                m.parent = sqlite3_column_int64(msgs, 10);
                m.text = textColumn(msgs, 11);
                messages.push_back(std::move(m));
            }
            sqlite3_reset(msgs);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        rows = messages.size();
        benchmark::DoNotOptimize(messages.data());
    }
    sqlite3_finalize(convs);
    sqlite3_finalize(msgs);
    sqlite3_close(db);
    state.counters["rows"] = static_cast<double>(rows);
}

struct StoreUnderTest {
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(bench::scratchDirectory() / "defaults.json");
    std::shared_ptr<ConversationStore> store;
    StoreUnderTest() {
        ConversationStoreOptions options;
        options.defaults = defaults.get();
        store = std::make_shared<ConversationStore>(std::nullopt, std::nullopt, nullptr, nullptr, options);
    }
};

void BM_ReplaceReadModel(benchmark::State& state) {
    LocalDatabase db(workloadDatabase());
    StoreUnderTest s;
    // The lists a reload hands over, built once; the store holds the previous reload's rows.
    std::vector<ConversationSummary> conversations;
    std::vector<ChatMessage> messages;
    for (const auto& row : db.conversations(false)) {
        auto newest = db.messages(row.conversationId, 200);
        conversations.push_back(ConversationFeed::conversationSummary(row, newest.back(), me));
        for (const auto& m : newest) messages.push_back(ConversationFeed::chatMessage(m, me));
    }
    s.store->replaceReadModel(conversations, messages);
    for (auto _ : state) {
        state.PauseTiming();
        auto c = conversations;
        // As the session hands the list over: with room for the store's welcome notice.
        std::vector<ChatMessage> m;
        m.reserve(messages.size() + 1);
        m.insert(m.end(), messages.begin(), messages.end());
        state.ResumeTiming();
        s.store->replaceReadModel(std::move(c), std::move(m));
    }
    state.counters["rows"] = static_cast<double>(s.store->messages().size());
}

void BM_ReloadIntoStore(benchmark::State& state) {
    LocalDatabase db(workloadDatabase());
    StoreUnderTest s;
    ConversationFeed::reload(db, *s.store, me);
    for (auto _ : state) ConversationFeed::reload(db, *s.store, me);
    state.counters["rows"] = static_cast<double>(s.store->messages().size());
}

} // namespace

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_ReplaceReadModel)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_ReloadIntoStore)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

int main(int argc, char** argv) {
    bench::TimesReporter reporter(bench::TimesReporter::Clock::cpu);
    workloadDatabase();
    if (!bench::runBenchmarks(argc, argv, reporter, true)) return 1;
    std::printf("read model of %zu conversations x %zu messages\n", conversationCount(), messagesPerConversation());
    if (const auto r = reporter.ratio("BM_ReloadIntoStore", "BM_RawRead"))
        std::printf("BM_ReloadIntoStore / BM_RawRead = %.2fx (for information, no goal: the read through the database layer, the conversion and the replacement)\n", *r);
    reporter.printRatio("BM_ReplaceReadModel", "BM_RawRead", 3);
    return 0;
}

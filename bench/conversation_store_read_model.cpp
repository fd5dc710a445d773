// The conversation store's read model at 1,000 and 10,000 conversations of 200 messages each,
// beside a raw SQLite read of the same rows in the same run:
// - BM_RawRead: bare prepared SELECTs of what a reload reads (every visible conversation with
//   its newest message, and the newest 200 messages of each chat the store holds), every column
//   copied out (the baseline);
// - BM_Reload: the whole reload as the session runs it at start-up or after a repair: the read
//   through LocalDatabase, the conversion into the store's records and replaceReadModel, into a
//   store holding the same chats;
// - BM_OneMessageDelta: what one new message costs the store once it is in the database: the
//   rows its change names read back, converted, and applied to the store.
// The goal lines: the reload within 2x of the raw read, and one message's delta under 1 ms, at
// each size. ZUNO_BENCH_MESSAGES overrides the 200 messages per conversation.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/App/ConversationFeed.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "bench/support/HistoryWriter.hpp"
#include "bench/support/TimesReporter.hpp"
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/LocalDatabaseSchema.hpp"
#include "platform/foundation/UserDefaults.hpp"

using namespace zuno;

namespace {

// The signed-in user in both the workload and the store calls. Peers are numbered from 2000 up, so
// 42 never collides with one of them.
constexpr std::int64_t me = 42;
// The raw read and the store take their chats from the same heldChats list, so changing this
// number changes both sides of the ratio alike.
constexpr std::size_t kHeldChats = 8;
constexpr double kGoalReloadRatio = 2;
constexpr double kGoalDeltaSeconds = 0.001;

// Text that is not a number parses as 0, which leaves the conversations without messages. The
// value must stay the same for the whole run, because finished databases are cached by
// conversation count alone.
std::size_t messagesPerConversation() {
    if (const char* v = std::getenv("ZUNO_BENCH_MESSAGES")) return std::strtoull(v, nullptr, 10);
    return 200;
}

std::int64_t conversationID(std::size_t c) { return static_cast<std::int64_t>(1000 + c); }

// One migrated database per size holding the workload, written once with bare INSERTs.
const std::filesystem::path& workloadDatabase(std::size_t conversations) {
    // A std::map keeps its nodes in place, so a reference returned for one size stays valid after
    // the other size is added.
    static std::map<std::size_t, std::filesystem::path> made;
    if (auto it = made.find(conversations); it != made.end()) return it->second;
    // The schema connection closes at the end of its own block, before the writer opens the same
    // file.
    auto p = bench::freshDatabasePath("read-model-" + std::to_string(conversations));
    { sql::Database schema(p); localDatabaseMigrator().migrate(schema); }
    {
        bench::HistoryWriter out(p); // commits when it goes
        // Message ids run on across conversations instead of restarting: 10,000 conversations of
        // 200 messages use 1 to 2,000,000. BM_OneMessageDelta relies on its own ids lying above
        // that range.
        std::int64_t id = 1;
        for (std::size_t c = 0; c < conversations; ++c) {
            // Every fifth conversation gets type 2, the rest type 1. The last-message time grows
            // with c, so later conversations are newer, and the unread count cycles through 0 to
            // 6.
            out.add(bench::HistoryConversation{.id = conversationID(c),
                                               .type = c % 5 == 0 ? 2 : 1,
                                               .peer = static_cast<std::int64_t>(2000 + c),
                                               .title = "chat " + std::to_string(c),
                                               .lastAtMs = 1'700'000'000'000 + static_cast<std::int64_t>(c),
                                               .unread = static_cast<int>(c % 7)});
            for (std::size_t m = 0; m < messagesPerConversation(); ++m, ++id) {
                const std::string text = bench::historyMessageText(static_cast<std::size_t>(id));
                // Odd positions are sent by the user and even ones by the peer. The seq starts at
                // 1 in each conversation, while the send time follows the global id.
                out.add(bench::HistoryMessage{id, conversationID(c), m % 2 ? me : static_cast<std::int64_t>(2000 + c),
                                              static_cast<std::int64_t>(m + 1), 1'700'000'000'000 + id, text});
            }
        }
    }
    // The path is remembered only after the writer's block has ended, so a cached entry always
    // names a committed database.
    return made.emplace(conversations, p).first->second;
}

// The chats the store holds: spread over the list.
std::vector<std::int64_t> heldChats(std::size_t conversations) {
    std::vector<std::int64_t> ids;
    // Multiplying before dividing spreads the picks evenly: with 1,000 conversations the indexes
    // are 0, 125, 250 up to 875, giving ids 1000 to 1875; with 10,000 the step is 1,250.
    for (std::size_t k = 0; k < kHeldChats; ++k) ids.push_back(conversationID(k * conversations / kHeldChats));
    return ids;
}

// One field for each of the 14 columns in the conversation SELECT, so the baseline pays for
// copying the full row.
struct RawConversation {
    std::int64_t id = 0, peer = 0, group = 0, lastAt = 0, lastSeq = 0, cleared = 0, pinnedAt = 0;
    int type = 0, unread = 0, pinned = 0, muted = 0, hidden = 0;
    std::string title, preview;
};

// One field for each of the 12 names in kMessageColumns; rawMessage fills them by position.
struct RawMessage {
    std::int64_t id = 0, conversation = 0, sender = 0, seq = 0, sentAt = 0, editedAt = 0, parent = 0;
    int type = 0, recalled = 0;
    Bytes payload, nonce;
    std::string text;
};

// SQLite owns the returned pointer and may invalidate it at the next step or reset, hence the
// copy. The text is asked for before its byte count, because fetching it may convert the value and
// change the length. A NULL column becomes an empty string.
std::string textColumn(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

// SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back as
// empty Bytes.
Bytes blobColumn(sqlite3_stmt* st, int i) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
    return p ? Bytes(p, p + sqlite3_column_bytes(st, i)) : Bytes();
}

// The indexes follow the order of kMessageColumns, so a column added or moved there must be
// changed here too. Integer columns holding NULL read as 0.
RawMessage rawMessage(sqlite3_stmt* st) {
    RawMessage m;
    m.id = sqlite3_column_int64(st, 0);
    m.conversation = sqlite3_column_int64(st, 1);
    m.sender = sqlite3_column_int64(st, 2);
    m.seq = sqlite3_column_int64(st, 3);
    m.type = sqlite3_column_int(st, 4);
    m.payload = blobColumn(st, 5);
    m.nonce = blobColumn(st, 6);
    m.sentAt = sqlite3_column_int64(st, 7);
    m.recalled = sqlite3_column_int(st, 8);
    m.editedAt = sqlite3_column_int64(st, 9);
    m.parent = sqlite3_column_int64(st, 10);
    m.text = textColumn(st, 11);
    return m;
}

// Both message queries select this list, which lets rawMessage read the rows of either one.
constexpr const char* kMessageColumns =
    "message_id, conversation_id, sender_id, seq, msg_type, payload, nonce, sent_at_ms, recalled, edited_at_ms, "
    "parent_message_id, decoded_text";

// The baseline: the same rows with bare prepared statements, every column copied out.
void BM_RawRead(benchmark::State& state) {
    const auto conversations = static_cast<std::size_t>(state.range(0));
    const auto held = heldChats(conversations);
    sqlite3* db = nullptr;
    // Opened outside the timed loop and read-only, so the baseline cannot alter the rows the other
    // benchmarks share.
    sqlite3_open_v2(workloadDatabase(conversations).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* convs = nullptr;
    sqlite3_stmt* latest = nullptr;
    sqlite3_stmt* msgs = nullptr;
    // The three statements are compiled once, before timing starts; an iteration pays only for
    // binding, stepping, copying and resetting.
    sqlite3_prepare_v2(db,
                       "SELECT conversation_id, conv_type, peer_user_id, group_id, last_message_preview, "
                       "last_message_at_ms, unread_count, title, is_pinned, pinned_at_ms, is_muted, is_hidden, "
                       "last_message_seq, cleared_until_seq FROM conversations WHERE is_hidden = 0",
                       -1, &convs, nullptr);
    // The inner subquery picks the message with the highest seq in each visible conversation, and
    // the outer query fetches its full row. A conversation without messages yields NULL there,
    // which matches nothing and adds no row.
    sqlite3_prepare_v2(db,
                       (std::string("SELECT ") + kMessageColumns +
                        " FROM messages WHERE message_id IN (SELECT (SELECT m.message_id FROM messages m WHERE "
                        "m.conversation_id = c.conversation_id ORDER BY m.seq DESC LIMIT 1) FROM conversations c WHERE "
                        "c.is_hidden = 0)")
                           .c_str(),
                       -1, &latest, nullptr);
    // The limit is fixed at 200, so a larger ZUNO_BENCH_MESSAGES grows the tables but not the
    // number of rows read per held chat.
    sqlite3_prepare_v2(db,
                       (std::string("SELECT ") + kMessageColumns +
                        " FROM messages WHERE conversation_id = ? ORDER BY seq DESC LIMIT 200")
                           .c_str(),
                       -1, &msgs, nullptr);
    std::size_t rows = 0;
    for (auto _ : state) {
        // One explicit transaction gives all the SELECTs the same snapshot and saves starting a
        // read transaction for each.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        std::vector<RawConversation> list;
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
            list.push_back(std::move(c));
        }
        // Without the reset the statement would not start again from its first row cleanly in the
        // next iteration, and it would still be active at the COMMIT.
        sqlite3_reset(convs);
        std::vector<RawMessage> messages;
        while (sqlite3_step(latest) == SQLITE_ROW) messages.push_back(rawMessage(latest));
        sqlite3_reset(latest);
        for (auto id : held) {
            // SQLite refuses to bind to a statement that is mid-run, so each pass resets it before
            // the next id is bound.
            sqlite3_bind_int64(msgs, 1, id);
            while (sqlite3_step(msgs) == SQLITE_ROW) messages.push_back(rawMessage(msgs));
            sqlite3_reset(msgs);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // With 200 messages per conversation and none hidden, 1,000 conversations give 1,000 +
        // 1,000 + 8 × 200 = 3,600 rows. The newest message of a held chat is counted twice, since
        // both queries return it.
        rows = list.size() + messages.size();
        benchmark::DoNotOptimize(messages.data());
    }
    // Statements are finalized first because sqlite3_close refuses to close a connection that
    // still has any.
    sqlite3_finalize(convs);
    sqlite3_finalize(latest);
    sqlite3_finalize(msgs);
    sqlite3_close(db);
    state.counters["rows"] = static_cast<double>(rows);
}

// A store on private preferences holding the chats, and its database.
struct StoreUnderTest {
    // The store receives only a raw pointer to these preferences. Members are destroyed in reverse
    // order, so declaring them first makes them outlive this struct's hold on the store.
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(bench::scratchDirectory() / "defaults.json");
    std::shared_ptr<LocalDatabase> db;
    std::shared_ptr<ConversationStore> store;
    explicit StoreUnderTest(std::size_t conversations) : db(std::make_shared<LocalDatabase>(workloadDatabase(conversations))) {
        ConversationStoreOptions options;
        options.defaults = defaults.get();
        store = std::make_shared<ConversationStore>(std::nullopt, std::nullopt, nullptr, nullptr, options);
        // The callback captures its own shared pointer, so the database lives as long as the
        // callback does. It is installed before any chat is opened.
        store->setMessageSource([d = db](std::int64_t id) { return ConversationFeed::storedMessages(*d, id, me); });
        // The conversations are loaded first, then the held chats are opened, so the timed reloads
        // in BM_Reload replace a model that is already filled.
        ConversationFeed::reload(*db, *store, me);
        for (auto id : heldChats(conversations)) store->openConversation(id);
    }
};

void BM_Reload(benchmark::State& state) {
    StoreUnderTest s(static_cast<std::size_t>(state.range(0)));
    std::pair<std::size_t, std::size_t> counts;
    // Only the reload is timed; opening the database and filling the store happen in the
    // constructor above. The last pair of counts is summed for the rows counter.
    for (auto _ : state) counts = ConversationFeed::reload(*s.db, *s.store, me);
    state.counters["rows"] = static_cast<double>(counts.first + counts.second);
}

void BM_OneMessageDelta(benchmark::State& state) {
    StoreUnderTest s(static_cast<std::size_t>(state.range(0)));
    // All the new messages go to this one chat. The call to back() needs at least one held chat,
    // which the constructor has opened.
    const auto chat = s.store->heldConversationIDs().back();
    // Both counters are raised before use, so the first message has id 100,000,001 and seq 1,001,
    // above the ids and the 200 seqs per chat of the default workload.
    std::int64_t next = 100'000'000;
    std::int64_t seq = 1'000;
    // Always answers that no conversation is known for a message; the delta below is given the
    // chat's id directly.
    auto heldConversationOf = [&](std::int64_t) -> std::optional<std::int64_t> { return std::nullopt; };
    for (auto _ : state) {
        // Building the message and writing it to the database stay off the clock, leaving only the
        // read back, the conversion and the store update.
        state.PauseTiming();
        DBMessage m;
        m.messageId = ++next;
        m.conversationId = chat;
        m.senderId = 2000;
        m.seq = ++seq;
        m.msgType = 1;
        const auto text = bench::historyMessageText(static_cast<std::size_t>(next));
        m.payload = Bytes(text.begin(), text.end());
        m.decodedText = text;
        s.db->upsertMessage(m);
        state.ResumeTiming();
        auto delta = ConversationFeed::delta(*s.db, {chat}, {m.messageId}, heldConversationOf, me);
        s.store->applyReadModelDelta(std::move(delta));
    }
    state.counters["held_messages"] = static_cast<double>(s.store->messages().size());
}

} // namespace

BENCHMARK(BM_RawRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_Reload)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
// Registered last because its messages stay in the shared database file; in the default order the
// raw read and the reload have already measured the workload as written.
BENCHMARK(BM_OneMessageDelta)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(3);

int main(int argc, char** argv) {
    bench::TimesReporter reporter(bench::TimesReporter::Clock::cpu);
    // Both databases are built before any benchmark starts, so later calls just look up the path.
    for (std::size_t n : {1000, 10000}) workloadDatabase(n);
    if (!bench::runBenchmarks(argc, argv, reporter, true)) return 1;
    for (const char* n : {"1000", "10000"}) {
        std::printf("read model of %s conversations x %zu messages, %zu chats held\n", n, messagesPerConversation(), kHeldChats);
        // The argument is part of a benchmark's name, so n completes it, as in BM_Reload/1000.
        // Each size is compared with the raw read of the same size.
        reporter.printRatio(std::string("BM_Reload/") + n, std::string("BM_RawRead/") + n, kGoalReloadRatio);
        // The line is left out when the reporter has no time for this benchmark.
        if (const auto delta = reporter.seconds(std::string("BM_OneMessageDelta/") + n))
            std::printf("BM_OneMessageDelta/%s = %.3f ms (goal under %.0f ms: %s)\n", n, *delta * 1e3, kGoalDeltaSeconds * 1e3,
                        *delta < kGoalDeltaSeconds ? "met" : "missed");
    }
    // A missed goal is only printed; the exit code stays 0.
    return 0;
}

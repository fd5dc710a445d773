/*
 * Fills the conversations and messages tables through two statements prepared once and reused for
 * each row. The transaction opens in the writer's constructor and is committed in its destructor,
 * so other connections see the rows only once the writer is gone: destroy it before reading the
 * data. The tables must exist beforehand, since the inserts are prepared against them. A failed
 * prepare, insert or commit ends the process through checkSqlite.
 */
#pragma once
// A year of chat history written straight into a migrated local.db with bare prepared INSERTs in
// one transaction: what the read-model benchmarks load, without going through the app.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench/support/RawMessageInsert.hpp"

namespace zuno::bench {

// Five words from a mixed Latin/CJK vocabulary, numbered so no two texts are equal.
inline std::string historyMessageText(std::size_t i) {
    static constexpr std::string_view words[] = {"meeting", "tomorrow", "photo", "lunch", "weekend", "project",
                                                 "deadline", "明天", "会议", "照片", "周末", "hello",
                                                 "thanks", "see you", "ok"};
    constexpr std::size_t n = std::size(words);
    std::string s;
    for (std::size_t k = 0; k < 5; ++k) {
        if (k) s += ' ';
        // For i = 1 the indexes are 7, 5, 3, 1, 14. The step of 13 shares no factor with the 15
        // words, so no word comes twice in a text.
        s += words[(i * 7 + k * 13) % n];
    }
    return s + " #" + std::to_string(i);
}

// add() binds these values as they stand. The writer does not work out the last time, last seq or
// unread count from the messages added, so the caller has to keep them in agreement.
struct HistoryConversation {
    std::int64_t id = 0;
    int type = 1;
    std::int64_t peer = 0;
    std::string title;
    std::int64_t lastAtMs = 0;
    int unread = 0;
    std::int64_t lastSeq = 0;
};

struct HistoryMessage {
    std::int64_t id = 0, conversation = 0, sender = 0, seq = 0, sentAtMs = 0;
    // Not owned: the characters must stay alive until add() returns.
    std::string_view text;
};

class HistoryWriter {
public:
    explicit HistoryWriter(const std::filesystem::path& path) {
        // Opened without the create flag, so a missing file is not made here.
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF; BEGIN");
        checkSqlite(sqlite3_prepare_v2(db_,
                                       "INSERT INTO conversations (conversation_id, conv_type, peer_user_id, title, "
                                       "last_message_preview, last_message_at_ms, unread_count, last_message_seq) "
                                       "VALUES (?, ?, ?, ?, '', ?, ?, ?)",
                                       -1, &conversation_, nullptr),
                    db_);
        checkSqlite(sqlite3_prepare_v2(db_,
                                       "INSERT INTO messages (message_id, conversation_id, sender_id, seq, msg_type, "
                                       "payload, nonce, sent_at_ms, recalled, edited_at_ms, parent_message_id, "
                                       "decoded_text) VALUES (?, ?, ?, ?, 1, ?, X'', ?, 0, 0, 0, ?)",
                                       -1, &message_, nullptr),
                    db_);
    }
    // A copy would finalize the same statements and commit and close the same connection a second
    // time.
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;
    ~HistoryWriter() {
        // The statements go first because sqlite3_close refuses to close a connection that still
        // has any.
        sqlite3_finalize(conversation_);
        sqlite3_finalize(message_);
        exec("COMMIT");
        sqlite3_close(db_);
    }

    void add(const HistoryConversation& c) {
        sqlite3_bind_int64(conversation_, 1, c.id);
        sqlite3_bind_int(conversation_, 2, c.type);
        sqlite3_bind_int64(conversation_, 3, c.peer);
        // SQLITE_STATIC avoids a copy: the title only has to last until the step below. The stale
        // pointer left bound after the reset is never read, as the next call binds every parameter
        // again before stepping.
        sqlite3_bind_text(conversation_, 4, c.title.data(), static_cast<int>(c.title.size()), SQLITE_STATIC);
        sqlite3_bind_int64(conversation_, 5, c.lastAtMs);
        sqlite3_bind_int(conversation_, 6, c.unread);
        sqlite3_bind_int64(conversation_, 7, c.lastSeq);
        checkSqlite(sqlite3_step(conversation_), db_);
        sqlite3_reset(conversation_);
    }

    // The text is both the stored payload and the decoded text, as a plain text message keeps them.
    void add(const HistoryMessage& m) {
        sqlite3_bind_int64(message_, 1, m.id);
        sqlite3_bind_int64(message_, 2, m.conversation);
        sqlite3_bind_int64(message_, 3, m.sender);
        sqlite3_bind_int64(message_, 4, m.seq);
        // A default-made view has a null data pointer, which SQLite binds as NULL and not as an
        // empty value; pass a view of "" to store empty text.
        sqlite3_bind_blob(message_, 5, m.text.data(), static_cast<int>(m.text.size()), SQLITE_STATIC);
        sqlite3_bind_int64(message_, 6, m.sentAtMs);
        sqlite3_bind_text(message_, 7, m.text.data(), static_cast<int>(m.text.size()), SQLITE_STATIC);
        checkSqlite(sqlite3_step(message_), db_);
        sqlite3_reset(message_);
    }

    // Runs inside the writer's open transaction. A COMMIT passed here would end it early, and the
    // destructor's own COMMIT would then fail and abort.
    void exec(const std::string& sql) { checkSqlite(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), db_); }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* conversation_ = nullptr;
    sqlite3_stmt* message_ = nullptr;
};

} // namespace zuno::bench

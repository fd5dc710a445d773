/*
 * Searches the local store three ways: conversations by title, contacts by nickname or remark, and
 * messages by their decoded text. An empty query returns nothing before the database is touched,
 * and each search does its work inside one read. A message query goes to the trigram index when
 * its characters allow it, and falls back to a LIKE scan when they do not or when the index finds
 * nothing. The user's text reaches SQL only as a bound value, escaped as a LIKE pattern or quoted
 * as one FTS5 phrase.
 */
#include <string>

#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/RecordCoding.hpp"
#include "core/Storage/ShownMessageSql.hpp"

namespace zuno {

namespace {

// "%query%" with %, _ and \ made literal under ESCAPE '\'.
std::string containsPattern(const std::string& query) {
    std::string out;
    out.reserve(query.size() + 8);
    out.push_back('%');
    for (char c : query) {
        // The escape character is escaped too, or a backslash in the query would swallow the
        // character after it. For example, 50%_a becomes %50\%\_a%.
        if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('%');
    return out;
}

// The trigram index answers only for three or more characters; it is used for ASCII queries,
// where CR LF is the only pair of bytes that forms one character. A NUL would end the match
// expression early (an SQL error), so such a query is scanned instead.
bool suitsFullText(const std::string& query) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < query.size(); ++i) {
        // Plain char may be signed, in which case bytes from 0x80 up would compare as negative and
        // pass for ASCII.
        auto c = static_cast<unsigned char>(query[i]);
        if (c >= 0x80 || c == 0) return false;
        // A carriage return, a line feed and one letter are three bytes but count as two
        // characters here, so that query is scanned.
        if (c == '\r' && i + 1 < query.size() && query[i + 1] == '\n') ++i;
        ++characters;
    }
    return characters >= 3;
}

// One FTS5 string: operators, column filters and * inside the query lose their meaning.
std::string matchPhrase(const std::string& query) {
    std::string out = "\"";
    for (char c : query) {
        // FTS5 writes a quote inside a string as two quotes: say "hi" becomes "say ""hi""".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Every row of a bound search statement; a NULL snippet reads as empty.
std::vector<MessageSearchResult> readSearchResults(sql::Statement& st, std::string_view snippetColumn) {
    std::vector<MessageSearchResult> out;
    storage::RowReader row(st);
    while (st.step()) {
        out.push_back(MessageSearchResult{
            .messageId = row.int64("message_id"),
            .conversationId = row.int64("conversation_id"),
            .snippet = row.optionalText(snippetColumn).value_or(std::string()),
        });
    }
    // The statement is owned by the database object, so it is left reset rather than standing at
    // the end of its rows.
    st.reset();
    return out;
}

} // namespace

std::vector<DBConversation> LocalDatabase::searchConversations(const std::string& query) {
    if (query.empty()) return {};
    return db_->read([&] {
        static const std::string sql =
            storage::selectAllSql<DBConversation>() + " WHERE is_hidden = 0 AND title LIKE ? ESCAPE '\\'";
        auto& st = db_->prepared(sql);
        st.bind(1, containsPattern(query));
        auto rows = storage::readRecords<DBConversation>(st);
        // The rows are fully read before this loop, which runs a query of its own for each of
        // them. A conversation noted as sealed is still found by its title, but its stored preview
        // is not handed out.
        for (auto& row : rows)
            if (isSealedConversation(row.conversationId)) row.lastMessagePreview.clear();
        return rows;
    });
}

// Gives one pair for each friendship of status 1, so a user with two such rows appears twice. A
// match in either the nickname or the remark is enough.
std::vector<std::pair<DBUser, DBFriendship>> LocalDatabase::searchContacts(const std::string& query) {
    if (query.empty()) return {};
    return db_->read([&] {
        auto& st = db_->prepared("SELECT u.user_id, u.nickname, u.avatar_url, u.online_status,\n"
                                 "       f.friendship_id, f.user_id AS f_user_id, f.friend_id,\n"
                                 "       f.remark, f.status, f.accepted_at_ms\n"
                                 "FROM users u\n"
                                 "JOIN friendships f ON f.friend_id = u.user_id\n"
                                 "WHERE (u.nickname LIKE ? ESCAPE '\\' OR f.remark LIKE ? ESCAPE '\\')\n"
                                 "  AND f.status = 1");
        auto pattern = containsPattern(query);
        st.bind(1, pattern);
        st.bind(2, pattern);
        std::vector<std::pair<DBUser, DBFriendship>> out;
        storage::RowReader row(st);
        while (st.step()) {
            // The friendship's user_id is renamed: the user's own user_id comes first in the row.
            out.emplace_back(storage::RecordTable<DBUser>::read(row), storage::readFriendship(row, "f_user_id"));
        }
        st.reset();
        return out;
    });
}

std::vector<MessageSearchResult> LocalDatabase::searchMessages(const std::string& query, std::int64_t userId) {
    if (query.empty()) return {};
    return db_->read([&] {
        if (!suitsFullText(query)) return likeSearch(*db_, query, userId);
        // The parameters are numbered because the shown-to-user condition is built for slot 2,
        // where the user id is bound. The snippet marks hits with b tags and spans at most 20
        // tokens, with an ellipsis where text was cut.
        static const std::string sql = "SELECT m.message_id, m.conversation_id,\n"
                                       "       snippet(messages_fts, 0, '<b>', '</b>', '\xE2\x80\xA6', 20) AS snippet\n"
                                       "FROM messages_fts\n"
                                       "JOIN messages m ON m.message_id = messages_fts.rowid\n"
                                       "WHERE messages_fts MATCH ?1\n"
                                       "  AND m.recalled = 0 AND " +
                                       storage::shownToUserCondition(2);
        auto& st = db_->prepared(sql);
        st.bind(1, matchPhrase(query));
        st.bind(2, userId);
        auto out = readSearchResults(st, "snippet");
        // An empty answer from the index is checked by a scan, so a query without hits costs both
        // searches.
        if (out.empty()) return likeSearch(*db_, query, userId);
        return out;
    });
}

// Opens no read itself and relies on the one searchMessages holds. Its snippet is the whole
// decoded text without marks, unlike the excerpt from the index.
std::vector<MessageSearchResult> LocalDatabase::likeSearch(sql::Database& db, const std::string& query, std::int64_t userId) {
    static const std::string sql = "SELECT m.message_id, m.conversation_id, m.decoded_text\n"
                                   "FROM messages m\n"
                                   "WHERE m.recalled = 0\n"
                                   "  AND m.decoded_text IS NOT NULL\n"
                                   "  AND m.decoded_text LIKE ?1 ESCAPE '\\' AND " +
                                   storage::shownToUserCondition(2);
    auto& st = db.prepared(sql);
    st.bind(1, containsPattern(query));
    st.bind(2, userId);
    return readSearchResults(st, "decoded_text");
}

} // namespace zuno

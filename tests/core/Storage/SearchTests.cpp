/*
 * Checks that message, conversation and contact searches treat a query as literal text, whatever
 * SQL or full-text syntax it resembles. Message searches take one of two routes: queries of three
 * or more characters can use a trigram index and return marked snippets, while shorter ones scan
 * the text with LIKE and return it whole. The message fixture loads a fixed set of rows before
 * each test, and the expected ids in the tests depend on those exact texts. Conversation and
 * contact searches use a database of their own.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <set>

#include "tests/core/Storage/StorageTestSupport.hpp"

namespace zuno {
namespace {

using namespace testing_storage;

// Collecting into a set drops the order of the hits, so these tests compare which messages match
// and not how they are ranked.
std::set<std::int64_t> idsOf(const std::vector<MessageSearchResult>& hits) {
    std::set<std::int64_t> ids;
    for (auto& h : hits) ids.insert(h.messageId);
    return ids;
}

class MessageSearch : public ::testing::Test {
protected:
    void SetUp() override {
        db.transaction([&] {
            add(1, "xxABCxx");
            add(2, "they say \"hi\" there");
            add(3, "growth of 50% this year");
            add(4, "growth of 500 this year");
            add(5, "a_c literal underscore");
            add(6, "abc plain letters");
            add(7, "今天天气很好");
            add(8, "明天见，天气预报说有雨");
            add(9, "中文abc混合文本");
            add(10, "foo OR bar and NEAR(x y) title:foo");
            add(11, "back\\slash path");
            add(12, "line one\nline two");
            // Message 13 contains "abc" but is recalled, and message 14 has no text. Neither may
            // show up, so the expected sets for "abc" and for a space leave them out.
            auto recalled = textMessage(13, 1, 13, "recalled abc secret");
            recalled.recalled = true;
            db.upsertMessage(recalled);
            db.upsertMessage(textMessage(14, 1, 14, std::nullopt));
        });
    }
    // The conversation follows from the id: message 7 goes to 1 + 7 % 3 = 2. The query test
    // recomputes this to check that each hit reports its own conversation.
    void add(std::int64_t id, const std::string& text) { db.upsertMessage(textMessage(id, 1 + id % 3, id, text)); }

    LocalDatabase db{std::nullopt};
};

// The expected ids are the exact result, so an extra hit fails a case just as a missing one does.
struct SearchCase {
    const char* query;
    std::set<std::int64_t> expected;
};

// Every query returns exactly the rows holding its literal text; none raises an SQL error.
TEST_F(MessageSearch, QueriesMatchTheirLiteralText) {
    const SearchCase cases[] = {
        {"abc", {1, 6, 9}},                 // full text, case-insensitive, inside words
        {"ab", {1, 6, 9}},                  // two letters: LIKE scan
        {"say \"hi\"", {2}},                // quotes are doubled, not syntax
        {"\"", {2}},                        // a lone quote
        {"\"hi\" there\"", {}},             // unbalanced quotes
        {"50%", {3}},                       // % is literal, never a wildcard
        {"%", {3}},
        {"a_c", {5}},                       // _ is literal
        {"_", {5}},
        {"天", {7, 8}},                     // one Chinese character
        {"天气", {7, 8}},
        {"天气很好", {7}},
        {"中文abc", {9}},
        {"foo OR bar", {10}},               // FTS operators are plain text
        {"NEAR(x y)", {10}},
        {"title:foo", {10}},
        {"OR", {5, 10}},                    // two letters: LIKE, "underscore" too
        {"abc*", {}},
        {"-abc", {}},
        {"^abc", {}},
        {"(abc", {}},
        {"back\\slash", {11}},
        {"\\", {11}},
        {"one\nline", {12}},
        {"secret", {}},                     // recalled
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<MessageSearchResult> hits;
        // hits is declared outside the macro so that the checks below can use it; an exception
        // ends the test here, before an empty result is mistaken for an answer.
        ASSERT_NO_THROW(hits = db.searchMessages(c.query, 0));
        EXPECT_EQ(idsOf(hits), c.expected);
        for (auto& h : hits) EXPECT_EQ(h.conversationId, 1 + h.messageId % 3);
    }
}

TEST_F(MessageSearch, QueryWithNulByteIsNoError) {
    // The lengths are given explicitly because building a string from a plain literal stops at the
    // first NUL: the last query would become empty and the second would be plain "abc".
    const std::string queries[] = {std::string("\n\0\x03", 3), std::string("abc\0", 4), std::string("\0", 1)};
    for (const auto& q : queries) {
        EXPECT_NO_THROW(db.searchMessages(q, 0));
        EXPECT_NO_THROW(db.searchConversations(q));
        EXPECT_NO_THROW(db.searchContacts(q));
    }
}

TEST_F(MessageSearch, EmptyQueryFindsNothingAndOneSpaceIsSearched) {
    EXPECT_TRUE(db.searchMessages("", 0).empty());
    // A space counts as a one-character query and is not trimmed away. Messages 1, 7, 8 and 9
    // contain no ASCII space, so they are missing.
    EXPECT_EQ(idsOf(db.searchMessages(" ", 0)), (std::set<std::int64_t>{2, 3, 4, 5, 6, 10, 11, 12}));
}

TEST_F(MessageSearch, FullTextHitsCarryMarkedSnippetsAndScanHitsTheWholeText) {
    auto fts = db.searchMessages("abc", 0);
    auto byId = [&](const std::vector<MessageSearchResult>& hits, std::int64_t id) {
        auto it = std::find_if(hits.begin(), hits.end(), [&](auto& h) { return h.messageId == id; });
        // A missing id yields a marker string, so the comparison fails with readable output and
        // the end iterator is not dereferenced.
        return it == hits.end() ? std::string("<missing>") : it->snippet;
    };
    // The marks surround the text as stored, so a query in lower case still shows "ABC" in
    // capitals.
    EXPECT_EQ(byId(fts, 1), "xx<b>ABC</b>xx");
    EXPECT_EQ(byId(fts, 9), "中文<b>abc</b>混合文本");

    auto scan = db.searchMessages("ab", 0);
    // Two characters are too few for a trigram, so this hit comes from the scan and has no marks.
    EXPECT_EQ(byId(scan, 1), "xxABCxx");

    // Snippets count trigram tokens, so text past the limit is cut with an ellipsis.
    auto percent = db.searchMessages("50%", 0);
    // The text has 23 characters and so 21 overlapping trigrams. The snippet keeps 22 characters,
    // which make 20 trigrams, and loses the final "r". The escaped bytes are the UTF-8 ellipsis.
    EXPECT_EQ(byId(percent, 3), "growth of <b>50%</b> this yea\xE2\x80\xA6");
}

TEST_F(MessageSearch, LongTextSnippetIsCutWithEllipsis) {
    // The needle sits between 530 bytes of filler and 410 bytes of tail, so a snippet around it
    // has to leave text out.
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "filler" + std::to_string(i) + " ";
    longText += "needle";
    for (int i = 0; i < 60; ++i) longText += " tail" + std::to_string(i);
    db.upsertMessage(textMessage(100, 1, 100, longText));
    auto hits = db.searchMessages("needle", 0);
    ASSERT_EQ(hits.size(), 1u);
    const auto& s = hits[0].snippet;
    EXPECT_NE(s.find("<b>needle</b>"), std::string::npos) << s;
    EXPECT_NE(s.find("\xE2\x80\xA6"), std::string::npos) << s;
    EXPECT_LT(s.size(), longText.size());
}

TEST_F(MessageSearch, TrigramIndexHoldsChineseText) {
    auto& raw = db.connection();
    // Queries the index directly, without searchMessages choosing a route. Three Chinese
    // characters form one trigram, the inner double quotes make it a phrase, and message 8 alone
    // contains it.
    auto count = scalarInt(raw, "SELECT COUNT(*) FROM messages_fts WHERE messages_fts MATCH ?",
                           {sql::text("\"天气预\"")});
    EXPECT_EQ(count, 1);
}

TEST(ConversationAndContactSearch, WildcardsAreLiteralAndFiltersApply) {
    LocalDatabase db(std::nullopt);
    auto conv = [&](std::int64_t id, std::string title, bool hidden = false) {
        DBConversation c;
        c.conversationId = id;
        c.title = std::move(title);
        c.isHidden = hidden;
        db.upsertConversation(c);
    };
    conv(1, "abc");
    conv(2, "a_c team");
    conv(3, "100% club");
    conv(4, "ABC hidden", true);
    conv(5, "家人群");
    auto ids = [](const std::vector<DBConversation>& rows) {
        std::set<std::int64_t> s;
        for (auto& r : rows) s.insert(r.conversationId);
        return s;
    };
    EXPECT_TRUE(db.searchConversations("").empty());
    // Conversation 4 is hidden and must not come back.
    EXPECT_EQ(ids(db.searchConversations("abc")), (std::set<std::int64_t>{1}));
    // With _ as a wildcard, "abc" would match as well; likewise % below would return every visible
    // conversation and not just "100% club".
    EXPECT_EQ(ids(db.searchConversations("a_c")), (std::set<std::int64_t>{2}));
    EXPECT_EQ(ids(db.searchConversations("%")), (std::set<std::int64_t>{3}));
    EXPECT_EQ(ids(db.searchConversations("人")), (std::set<std::int64_t>{5}));
    // The quote and the SQL after it are searched as plain text, which no title contains.
    EXPECT_EQ(ids(db.searchConversations("' OR 1=1 --")), (std::set<std::int64_t>{}));

    db.upsertUser(DBUser{.userId = 10, .nickname = "Alice", .avatarUrl = "", .onlineStatus = 0});
    db.upsertUser(DBUser{.userId = 11, .nickname = "Bob", .avatarUrl = "", .onlineStatus = 0});
    db.upsertUser(DBUser{.userId = 12, .nickname = "Al_x", .avatarUrl = "", .onlineStatus = 0});
    auto friendship = [&](std::int64_t id, std::int64_t friendId, std::string remark, std::int32_t status) {
        db.upsertFriendship(DBFriendship{.friendshipId = id, .userId = 1, .friendId = friendId,
                                         .remark = std::move(remark), .status = status, .acceptedAtMs = 0});
    };
    friendship(100, 10, "", 1);
    friendship(101, 11, "my alice friend", 1);  // found by remark
    // This is a second friendship with Alice, who matches by nickname; its status 0 alone keeps it
    // out of the result.
    friendship(102, 10, "", 0);                  // not accepted
    friendship(103, 12, "", 1);
    auto contacts = db.searchContacts("alice");
    std::set<std::int64_t> friendships;
    for (auto& [user, f] : contacts) {
        friendships.insert(f.friendshipId);
        // The user in each pair is the friend and not the owner, so a hit found by its remark
        // still brings Bob's record.
        EXPECT_EQ(user.userId, f.friendId);
        EXPECT_EQ(f.userId, 1);
    }
    EXPECT_EQ(friendships, (std::set<std::int64_t>{100, 101}));
    EXPECT_TRUE(db.searchContacts("").empty());
    ASSERT_EQ(db.searchContacts("l_").size(), 1u);
    // Read as a wildcard, _ would also let "l_" match the "li" in "Alice" and in Bob's remark;
    // taken literally, it leaves "Al_x" alone.
    EXPECT_EQ(db.searchContacts("l_").at(0).first.nickname, "Al_x");
}

} // namespace
} // namespace zuno

/*
 * Tests the search store without a screen, against a small seeded database. A search trims and
 * checks the query, then fills results by section, sets the state and records the query as recent;
 * the tests read these values straight after the call. They cover which rows each query finds, how
 * rows are built, and what happens with short queries, failing sources or no database. Jumping to
 * a message, clearing a chat's hits and changing the database are checked as later steps on a
 * store.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Search/GlobalSearchStore.hpp"
#include "core/Storage/Database.hpp"
#include "platform/async/MainExecutor.hpp"
#include "tests/app/Search/SearchFixture.hpp"

using namespace zuno;

namespace {

// Gives the ids of a section's hits in order. A section without a key and one with no hits both
// give an empty list, so tests that care about the difference ask the results directly.
std::vector<std::string> idsOf(const GlobalSearchStore& store, SearchSection section) {
    std::vector<std::string> ids;
    auto it = store.results->find(section);
    if (it != store.results->end())
        for (auto& r : it->second) ids.push_back(r.id);
    return ids;
}

TEST(SearchModels, SectionsAndRawValues) {
    // Names are matched exactly: a small h in chathistory, or an empty string, gives no section.
    EXPECT_EQ(searchSectionFromRawValue("chatHistory"), SearchSection::chatHistory);
    EXPECT_EQ(searchSectionFromRawValue("chathistory"), std::nullopt);
    EXPECT_EQ(searchSectionFromRawValue(""), std::nullopt);
    std::vector<std::string> raw;
    for (auto s : allSearchSections) raw.emplace_back(rawValue(s));
    EXPECT_EQ(raw, (std::vector<std::string>{"contacts", "conversations", "chatHistory"}));
    // Two partial failures are equal only when they name the same section, so the state tells
    // which source failed.
    EXPECT_NE(GlobalSearchState::sourcePartialFailed(SearchSection::contacts),
              GlobalSearchState::sourcePartialFailed(SearchSection::chatHistory));
    EXPECT_NE(GlobalSearchState::sourcePartialFailed(SearchSection::contacts), GlobalSearchState::complete());
}

TEST(GlobalSearchStore, FindsEachSectionForChineseMixedAndWildcardQueries) {
    struct Case {
        std::string query;
        std::vector<std::string> contacts, conversations, messages;
    };
    // Expected ids per section for each query. A query may hit one section only: hello finds
    // message 101 but not the conversation, although that text is its last message.
    const std::vector<Case> table = {
        {"开会", {}, {}, {"msg-100"}},
        {"项目", {}, {"conv-10"}, {}},  // a hidden conversation is not found
        {"hello", {}, {}, {"msg-101"}},  // the recalled message is not found; titles only for conversations
        {"中英mixed", {}, {}, {"msg-104"}},
        {"同事", {"user-2"}, {}, {}},  // remark
        {"alice", {"user-2"}, {"conv-11"}, {"msg-101"}},
        {"0%", {"user-4"}, {}, {"msg-103"}},
        {"%_", {"user-4"}, {}, {}},  // wildcards are literal: not every name
        {"_o", {"user-4"}, {}, {}},  // as a pattern it would match "Tom" too
        {"Bob", {}, {}, {}},         // not an accepted friend
    };
    // One store serves all the cases, so hits left over from the query before would make the next
    // row fail.
    GlobalSearchStore store(search_test::seededDatabase());
    for (const auto& c : table) {
        store.search(c.query);
        EXPECT_EQ(*store.state, GlobalSearchState::complete()) << c.query;
        EXPECT_EQ(idsOf(store, SearchSection::contacts), c.contacts) << c.query;
        EXPECT_EQ(idsOf(store, SearchSection::conversations), c.conversations) << c.query;
        EXPECT_EQ(idsOf(store, SearchSection::chatHistory), c.messages) << c.query;
        // A section that was searched and found nothing keeps its key with an empty list. A
        // missing key means something else, as the test of failed sections shows.
        EXPECT_EQ(store.results->size(), 3u) << c.query << ": every searched section has a key";
    }
}

TEST(GlobalSearchStore, BuildsRowsFromEachSource) {
    GlobalSearchStore store(search_test::seededDatabase());
    // The blanks around the query are dropped before matching. The hit comes from the remark,
    // which then becomes the subtitle.
    store.search(" 同事 ");
    EXPECT_EQ(store.results->at(SearchSection::contacts),
              (std::vector<GlobalSearchResult>{{"user-2", SearchSection::contacts, "Alice", "同事A", std::nullopt, std::nullopt, ""}}));
    store.search("张伟");
    EXPECT_EQ(store.results->at(SearchSection::contacts).at(0).subtitle, "张伟") << "no remark: the nickname again";
    store.search("讨论组");
    EXPECT_EQ(store.results->at(SearchSection::conversations),
              (std::vector<GlobalSearchResult>{{"conv-10", SearchSection::conversations, "项目讨论组", "明天开会", 10, std::nullopt, "明天开会"}}));
    // A message hit has no subtitle. Its text is in the snippet, with the matched word between b
    // tags.
    store.search("world");
    auto hit = store.results->at(SearchSection::chatHistory).at(0);
    EXPECT_EQ(hit.title, "会话 11");
    EXPECT_EQ(hit.subtitle, "");
    EXPECT_EQ(hit.conversationID, 11);
    EXPECT_EQ(hit.messageID, 101);
    EXPECT_NE(hit.snippet.find("<b>world</b>"), std::string::npos) << hit.snippet;
    store.search("三点");
    EXPECT_EQ(store.results->at(SearchSection::chatHistory).at(0).snippet, "我们明天下午三点开会") << "scanned hits carry the whole text";
}

// A message hit carries the title its conversation is known by; without one, its number.
TEST(GlobalSearchStore, MessageHitsAreTitledByTheirConversation) {
    struct Case {
        const char* what;
        std::function<std::string(std::int64_t)> titleOf;
        std::string title;
    };
    // Covers no function at all, a function that knows the chat, and one that returns an empty
    // string. The first and last both fall back to the number, as in 会话 11.
    const Case cases[] = {
        {"no titles given", nullptr, "会话 11"},
        {"the peer's name", [](std::int64_t id) { return id == 11 ? std::string("张伟") : std::string(); }, "张伟"},
        {"an unknown conversation", [](std::int64_t) { return std::string(); }, "会话 11"},
    };
    for (const auto& c : cases) {
        GlobalSearchStore store(search_test::seededDatabase());
        store.setConversationTitles(c.titleOf);
        store.search("world");
        ASSERT_FALSE(store.results->at(SearchSection::chatHistory).empty()) << c.what;
        EXPECT_EQ(store.results->at(SearchSection::chatHistory).at(0).title, c.title) << c.what;
        // Only message hits use the given titles. A conversation hit keeps its stored one, even
        // when the function has nothing for it.
        store.search("讨论组");
        EXPECT_EQ(store.results->at(SearchSection::conversations).at(0).title, "项目讨论组") << c.what << ": a stored title stays";
    }
}

TEST(GlobalSearchStore, QueriesUnderTwoCharactersAreRefused) {
    struct Case {
        std::string query;
        bool searched;
    };
    // Length is counted in characters as a reader sees them, after trimming. An e with a combining
    // accent is three bytes and two code points but one character, so it is refused; two emoji are
    // enough.
    const std::vector<Case> table = {
        {" a ", false},
        {"", false},
        {"\n\t", false},
        {"e\xCC\x81", false},                      // e with a combining accent is one character
        {"👨‍👩‍👧", false},                             // one family emoji
        {"ab", true},
        {"😀😀", true},
        {"开会", true},
    };
    for (const auto& c : table) {
        GlobalSearchStore store(search_test::seededDatabase());
        // Set to a value first, so the check below can show that a refused search clears the
        // highlight too.
        store.highlightedMessageID = 5;
        store.search(c.query);
        EXPECT_EQ(*store.query, c.query) << "kept as typed";
        EXPECT_EQ(*store.highlightedMessageID, std::nullopt) << c.query;
        if (c.searched) {
            EXPECT_EQ(*store.state, GlobalSearchState::complete()) << c.query;
            EXPECT_EQ(store.recentSearches->size(), 1u) << c.query;
        } else {
            EXPECT_EQ(*store.state, GlobalSearchState::queryTooShort()) << c.query;
            EXPECT_TRUE(store.results->empty()) << c.query;
            EXPECT_TRUE(store.recentSearches->empty()) << c.query;
        }
    }
}

TEST(GlobalSearchStore, RecentSearchesKeepTenNewestFirstWithoutEquivalentRepeats) {
    GlobalSearchStore store;
    // The second A1 moves the first one to the front and adds no new entry.
    for (auto q : {"A1", "B2", "A1"}) store.search(q);
    EXPECT_EQ(*store.recentSearches, (std::vector<std::string>{"A1", "B2"}));
    store.search("  b2  ");
    EXPECT_EQ(*store.recentSearches, (std::vector<std::string>{"b2", "A1", "B2"})) << "case matters, blanks do not";
    store.search("  B2\n");
    // Trimmed to B2, it takes the old B2 from the end to the front. The lower-case b2 counts as
    // another query and stays.
    EXPECT_EQ(*store.recentSearches, (std::vector<std::string>{"B2", "b2", "A1"}));
    store.search("caf\xC3\xA9");    // precomposed
    store.search("cafe\xCC\x81");   // the same word decomposed
    // Three entries plus one: the decomposed spelling replaces the precomposed one because both
    // are the same word. The newer spelling is the one kept.
    EXPECT_EQ(store.recentSearches->size(), 4u);
    EXPECT_EQ(store.recentSearches->front(), "cafe\xCC\x81");
    // Eleven more searches on top of four make fifteen, and the list is cut to ten. Queries 10
    // down to 1 stay, so even query 0 has dropped out.
    for (int i = 0; i < 11; ++i) store.search("query " + std::to_string(i));
    ASSERT_EQ(store.recentSearches->size(), 10u);
    EXPECT_EQ(store.recentSearches->front(), "query 10");
    EXPECT_EQ(store.recentSearches->back(), "query 1");
    EXPECT_EQ(*store.state, GlobalSearchState::complete()) << "without a database a search completes empty";
    EXPECT_TRUE(store.results->empty());
}

TEST(GlobalSearchStore, FailedSectionsAndFailingSources) {
    auto db = search_test::seededDatabase();
    GlobalSearchStore store(db);
    // The second argument names a section to treat as failed. It gets no key and is named in the
    // state, while the other two are searched as usual.
    store.search("alice", SearchSection::conversations);
    EXPECT_EQ(*store.state, GlobalSearchState::sourcePartialFailed(SearchSection::conversations));
    EXPECT_FALSE(store.results->contains(SearchSection::conversations));
    EXPECT_EQ(idsOf(store, SearchSection::contacts), std::vector<std::string>{"user-2"});
    EXPECT_EQ(idsOf(store, SearchSection::chatHistory), std::vector<std::string>{"msg-101"});

    // Removes a table the contact search needs, so that query really fails. Unlike the failed
    // section above, this leaves an empty list under its key, a complete state and the other hits
    // in place.
    db->connection().execute("DROP TABLE friendships");
    store.search("alice");
    EXPECT_EQ(*store.state, GlobalSearchState::complete());
    ASSERT_TRUE(store.results->contains(SearchSection::contacts));
    EXPECT_TRUE(store.results->at(SearchSection::contacts).empty());
    EXPECT_EQ(idsOf(store, SearchSection::chatHistory), std::vector<std::string>{"msg-101"});
}

TEST(GlobalSearchStore, JumpsOnlyFromMessageHits) {
    GlobalSearchStore store(search_test::seededDatabase());
    store.search("alice");
    const auto contact = store.results->at(SearchSection::contacts).at(0);
    const auto conversation = store.results->at(SearchSection::conversations).at(0);
    const auto message = store.results->at(SearchSection::chatHistory).at(0);
    // Contact and conversation hits carry no message id, so there is nowhere to jump and the
    // highlight stays unset.
    EXPECT_EQ(store.jump(contact, {}), std::nullopt);
    EXPECT_EQ(store.jump(conversation, {}), std::nullopt);
    EXPECT_EQ(*store.highlightedMessageID, std::nullopt);

    // The list holds the message ids already loaded. The last field is true when the target is not
    // among them: with none or only 100 it is true, with 100 and 101 it is false.
    EXPECT_EQ(store.jump(message, {}), (MessageJumpTarget{11, 101, 101, true}));
    EXPECT_EQ(*store.highlightedMessageID, 101);
    EXPECT_EQ(store.jump(message, {100, 101}), (MessageJumpTarget{11, 101, 101, false}));
    EXPECT_EQ(store.jump(message, {100}), (MessageJumpTarget{11, 101, 101, true}));
    // A query too short to run is enough to clear the highlight.
    store.search("x");
    EXPECT_EQ(*store.highlightedMessageID, std::nullopt) << "every search clears the highlight";
}

TEST(GlobalSearchStore, ClearingAChatsHistoryDropsOnlyItsMessageHits) {
    auto db = search_test::seededDatabase();
    // Puts a second matching message into chat 11, so clearing has to remove more than one hit.
    search_test::addMessage(*db, 105, 11, "项目 alice 更新");
    GlobalSearchStore store(db);
    store.search("alice");
    ASSERT_EQ(idsOf(store, SearchSection::chatHistory), (std::vector<std::string>{"msg-101", "msg-105"}));
    store.clearChatHistory(11);
    EXPECT_TRUE(idsOf(store, SearchSection::chatHistory).empty());
    // Conversation 11 itself is still found, because only message hits are dropped.
    EXPECT_EQ(idsOf(store, SearchSection::conversations), std::vector<std::string>{"conv-11"});
    EXPECT_EQ(idsOf(store, SearchSection::contacts), std::vector<std::string>{"user-2"});

    store.search("x");  // too short: no sections at all
    // Clearing when there are no results must not create an empty chat history section.
    store.clearChatHistory(11);
    EXPECT_FALSE(store.results->contains(SearchSection::chatHistory));
}

TEST(GlobalSearchStore, VisibleIdsForATermComeStraightFromTheIndex) {
    GlobalSearchStore none;
    EXPECT_TRUE(none.ftsVisibleIDs("hello").empty());
    GlobalSearchStore store(search_test::seededDatabase());
    // Only 101 comes back, although a recalled message also contains the word. An empty term or a
    // store without a database gives nothing.
    EXPECT_EQ(store.ftsVisibleIDs("hello"), std::vector<std::int64_t>{101});
    EXPECT_TRUE(store.ftsVisibleIDs("").empty());
    EXPECT_EQ(store.ftsVisibleIDs("开"), std::vector<std::int64_t>{100}) << "no minimum length here";
}

TEST(GlobalSearchStore, RebindingSearchesTheNewDatabaseFromTheNextSearch) {
    GlobalSearchStore store;
    store.search("alice");
    EXPECT_TRUE(store.results->empty());
    // Changing the database does not repeat the last query. The results stay as they were until
    // someone searches again.
    store.rebindDB(search_test::seededDatabase(), 0);
    EXPECT_TRUE(store.results->empty()) << "nothing re-runs";
    store.search("alice");
    EXPECT_EQ(idsOf(store, SearchSection::contacts), std::vector<std::string>{"user-2"});
    // Runs whatever is still queued on the main executor while the store is alive.
    runUntilIdle();
}

} // namespace

/*
 * Runs a search over the local database and publishes each stage of it: the query, cleared
 * results, the state, the recent terms and finally the hits by section. The sections are queried
 * one after another within the call, and each row is reduced to a common result form that the
 * screen can list. A message hit can then be turned into a jump target, which also marks that
 * message as highlighted. Queries use the database and user id held at that moment, so rebinding
 * changes both for later calls.
 */
#include "app/Search/GlobalSearchStore.hpp"

#include <algorithm>
#include <exception>

#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

GlobalSearchStore::GlobalSearchStore(std::shared_ptr<LocalDatabase> db, std::int64_t userID) : db_(std::move(db)), userID_(userID) {}

void GlobalSearchStore::search(const std::string& text, std::optional<SearchSection> failSection) {
    query = text;
    // Cleared before the length check, so a query cut down to one character does not keep the hits
    // of the longer one.
    results.set(std::map<SearchSection, std::vector<GlobalSearchResult>>{});
    highlightedMessageID = std::nullopt;
    const std::string trimmed(unicode::trimmed(text));
    if (unicode::graphemeCount(trimmed) < minimumQueryCharacters) {
        state = GlobalSearchState::queryTooShort();
        return;
    }
    state = GlobalSearchState::searchingParallel();

    // Newest first; canonically equivalent spellings are one entry.
    recentSearches.modify([&](std::vector<std::string>& recent) {
        // Erasing before inserting moves a repeated term to the front instead of listing it twice.
        // A new term on a full list makes 11 entries, and the cut back to 10 drops the oldest.
        std::erase_if(recent, [&](const std::string& r) { return unicode::canonicallyEqual(r, trimmed); });
        recent.insert(recent.begin(), trimmed);
        if (recent.size() > recentLimit) recent.resize(recentLimit);
    });

    // With no database the search still completes, with no sections, and the term has already been
    // remembered.
    if (!db_) {
        state = GlobalSearchState::complete();
        return;
    }
    std::map<SearchSection, std::vector<GlobalSearchResult>> found;
    for (auto section : allSearchSections) {
        if (section == failSection) continue;
        // A source that throws still gets its key, with an empty list; only `failSection` is left
        // without one.
        found[section] = querySection(section, trimmed);
    }
    results = std::move(found);
    state = failSection ? GlobalSearchState::sourcePartialFailed(*failSection) : GlobalSearchState::complete();
}

// The prefix keeps ids apart between sections: user 7 is "user-7" and conversation 7 is "conv-7".
// Rows gathered before a source throws are dropped with the rest of its section.
std::vector<GlobalSearchResult> GlobalSearchStore::querySection(SearchSection section, const std::string& text) {
    std::vector<GlobalSearchResult> out;
    try {
        switch (section) {
        case SearchSection::contacts:
            for (auto& [user, friendship] : db_->searchContacts(text))
                out.push_back({"user-" + std::to_string(user.userId), section, user.nickname,
                               friendship.remark.empty() ? user.nickname : friendship.remark, std::nullopt, std::nullopt, ""});
            break;
        case SearchSection::conversations:
            for (auto& c : db_->searchConversations(text))
                out.push_back({"conv-" + std::to_string(c.conversationId), section, conversationTitle(c.conversationId, c.title),
                               c.lastMessagePreview,
                               c.conversationId, std::nullopt, c.lastMessagePreview});
            break;
        case SearchSection::chatHistory:
            // A message row brings no stored title, so the title comes from the callback or the
            // numbered fallback.
            for (auto& m : db_->searchMessages(text, userID_))
                out.push_back({"msg-" + std::to_string(m.messageId), section, conversationTitle(m.conversationId, {}), "",
                               m.conversationId, m.messageId, m.snippet});
            break;
        }
    } catch (const std::exception&) {
        // A failing source leaves its section empty; the search itself goes on.
        out.clear();
    }
    return out;
}

std::string GlobalSearchStore::conversationTitle(std::int64_t conversationID, const std::string& stored) const {
    if (!stored.empty()) return stored;
    if (titleOf_)
        if (auto known = titleOf_(conversationID); !known.empty()) return known;
    return "会话 " + std::to_string(conversationID);
}

std::optional<MessageJumpTarget> GlobalSearchStore::jump(const GlobalSearchResult& result,
                                                         const std::set<std::int64_t>& loadedMessageIDs) {
    // Contact and conversation hits carry no message id, so they give no target and leave the
    // highlight unchanged.
    if (!result.conversationID || !result.messageID) return std::nullopt;
    highlightedMessageID = *result.messageID;
    return MessageJumpTarget{*result.conversationID, *result.messageID, *result.messageID,
                             !loadedMessageIDs.contains(*result.messageID)};
}

// The section keeps its key even when its last hit goes. Conversation hits stay, since only the
// chat-history list is filtered.
void GlobalSearchStore::clearChatHistory(std::int64_t conversationID) {
    results.modify([&](auto& r) {
        auto it = r.find(SearchSection::chatHistory);
        if (it == r.end()) return;
        std::erase_if(it->second, [&](const GlobalSearchResult& x) { return x.conversationID == conversationID; });
    });
}

// Makes the same message query as a search, but takes the term as given, without trimming or a
// minimum length, and publishes nothing. No database and a failed query both give an empty list.
std::vector<std::int64_t> GlobalSearchStore::ftsVisibleIDs(const std::string& term) {
    if (!db_) return {};
    std::vector<std::int64_t> ids;
    try {
        for (auto& m : db_->searchMessages(term, userID_)) ids.push_back(m.messageId);
    } catch (const std::exception&) {
        return {};
    }
    return ids;
}

} // namespace zuno

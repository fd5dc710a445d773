#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Search/SearchModels.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

class LocalDatabase;

// Local search over the friends, the conversations and the stored message texts of one
// database. Main thread only; every operation is synchronous and nothing leaves the device.
class GlobalSearchStore : public ObservableObject {
public:
    static constexpr std::size_t recentLimit = 10;
    static constexpr std::size_t minimumQueryCharacters = 2;

    // `userID` is the signed-in user the database is of: a message their chat does not show them
    // is not found.
    explicit GlobalSearchStore(std::shared_ptr<LocalDatabase> db = nullptr, std::int64_t userID = 0);

    Published<std::string> query{this};
    Published<GlobalSearchState> state{this};
    Published<std::map<SearchSection, std::vector<GlobalSearchResult>>> results{this};
    Published<std::vector<std::string>> recentSearches{this};
    Published<std::optional<std::int64_t>> highlightedMessageID{this};

    // Searched from the next search on; nothing is re-run or announced.
    void rebindDB(std::shared_ptr<LocalDatabase> db, std::int64_t userID) {
        db_ = std::move(db);
        userID_ = userID;
    }
    // The title a person knows a conversation by (a direct chat's is the peer's name); empty
    // when it has none. Message hits are titled by it from the next search on, else by
    // "会话 <id>".
    void setConversationTitles(std::function<std::string(std::int64_t conversationID)> titleOf) {
        titleOf_ = std::move(titleOf);
    }
    // `failSection` is treated as failed: it is not queried and gets no key.
    void search(const std::string& text, std::optional<SearchSection> failSection = std::nullopt);
    std::optional<MessageJumpTarget> jump(const GlobalSearchResult& result, const std::set<std::int64_t>& loadedMessageIDs);
    // Drops the chat-history hits of that conversation (after its history was cleared).
    void clearChatHistory(std::int64_t conversationID);
    std::vector<std::int64_t> ftsVisibleIDs(const std::string& term);

private:
    std::vector<GlobalSearchResult> querySection(SearchSection section, const std::string& text);

    std::string conversationTitle(std::int64_t conversationID, const std::string& stored) const;

    std::shared_ptr<LocalDatabase> db_;
    std::int64_t userID_ = 0;
    std::function<std::string(std::int64_t)> titleOf_;
};

} // namespace zuno

/*
 * Implements the add-friend part of the new-chat sheet: a search field, the users found and the
 * current friends, with the requests behind them. A search fills friendCandidates_, from which the
 * cards are drawn; a card's button sends a request, and an accepted one records the user's id so
 * the card turns into a disabled "已发送". Search, request and friend list share one error value,
 * shown in the friends section, so the last to finish decides what it says.
 */
#include "app/App/ZunoSession.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/FriendCandidateCard.hpp"
#include "app/Conversation/List/NewChatRules.hpp"
#include "app/Conversation/List/NewChatSheet.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

using namespace ui;

// The mark is worked out on each build from the friend flag and the ids already asked, so
// recording an id is enough to disable the button. The callback holds its own copy of the user, as
// the candidate list may be replaced before the tap. A user 42 without nickname or username shows
// as "用户 42" and "user_42".
View NewChatSheet::candidateCard(const UserSearchResult& user) {
    auto me = self();
    const bool marked = newChat::isCandidateMarked(user, *sentFriendRequestUserIDs_);
    return FriendCandidateCard{newChat::candidateName(user), newChat::candidateSubtitle(user),
                               newChat::candidateActionTitle(marked), marked,
                               [me, user] { me->spawn(me->requestFriend(user)); }}
        .body()
        .accessibilityIdentifier("FriendCandidate-" + std::to_string(user.userID));
}

Children NewChatSheet::addFriendSections() {
    auto me = self();
    // Uses the same trimming as the search itself, so the button is disabled for text that would
    // give an empty query.
    const bool blank = unicode::trimmed(*searchText_).empty();
    Children out;
    out.push_back(Section({TextField("Zuno ID / 手机号 / 邮箱", searchText_.binding())
                               .autocapitalizationNever()
                               .autocorrectionDisabled()
                               .accessibilityIdentifier("NewChatSearchField"),
                           Button(Label(*isSearchingFriend_ ? "正在搜索" : "搜索用户", "magnifyingglass"),
                                  [me] { me->spawn(me->searchFriendCandidates()); })
                               .disabled(blank || *isSearchingFriend_)
                               .accessibilityIdentifier("NewChatSearchButton")},
                          Text("搜索")));
    if (!friendCandidates_->empty())
        out.push_back(Section({ForEach(*friendCandidates_, [](const UserSearchResult& u) { return u.userID; },
                                       [&](const UserSearchResult& u) { return candidateCard(u); })},
                              Text("搜索结果")));
    // The friends section is always present and holds one of three things: progress, an empty
    // notice or the rows. The error line comes after whichever it is.
    Children friends;
    if (*isLoadingContacts_) {
        friends.push_back(ProgressView().accessibilityIdentifier("NewChatContactsLoading"));
    } else if (contacts_->empty()) {
        friends.push_back(Text("暂无好友").foregroundColor(ZunoTheme::textSecondary()));
    } else {
        friends.push_back(ForEach(*contacts_, [](const ChatParticipant& c) { return c.id; },
                                  [&](const ChatParticipant& c) { return contactRow(c, false); }));
    }
    if (newChatError_->has_value()) friends.push_back(errorLine());
    out.push_back(Section(std::move(friends), Text("好友")));
    return out;
}

// The text is read and trimmed once before the request, so typing during the wait does not alter
// the query. A failure clears the earlier results; finding nobody is also reported as an error,
// under its own code.
Task<void> NewChatSheet::searchFriendCandidates() {
    auto me = self();
    auto s = session();
    auto client = s ? s->zuno.get() : nullptr;
    if (!client) {
        newChatError_ = std::optional<std::string>("friend_service_unavailable");
        co_return;
    }
    const std::string query(unicode::trimmed(*searchText_));
    if (query.empty()) co_return;
    isSearchingFriend_ = true;
    std::vector<UserSearchResult> found;
    bool failed = false;
    try {
        found = co_await client->searchUsers(query, 0);
    } catch (const std::exception&) {
        failed = true;
    }
    // Lowered before the outcome is examined, so the search button becomes usable again after a
    // failure too.
    isSearchingFriend_ = false;
    if (failed) {
        friendCandidates_ = std::vector<UserSearchResult>{};
        newChatError_ = std::optional<std::string>("user_search_failed");
        co_return;
    }
    // Must come before the move on the next line, which leaves found unfit for the emptiness test.
    newChatError_ = found.empty() ? std::optional<std::string>("user_not_found") : std::nullopt;
    friendCandidates_ = std::move(found);
}

// The candidate is taken by value because the coroutine needs it after the wait, when the caller's
// object may be gone. An exception becomes error text and ends the function; any answer from the
// server counts as success, even a refusal.
Task<void> NewChatSheet::requestFriend(UserSearchResult candidate) {
    auto me = self();
    auto s = session();
    auto client = s ? s->zuno.get() : nullptr;
    if (!client) {
        newChatError_ = std::optional<std::string>("friend_service_unavailable");
        co_return;
    }
    std::optional<FriendRequestResult> result;
    std::optional<std::string> failure;
    try {
        // Source 1 for every request of this sheet, a scanned user included.
        result = co_await client->requestFriend(candidate.userID, std::string(newChat::friendRequestGreeting), 1);
    } catch (const std::exception& e) {
        failure = newChat::friendRequestErrorMessage(e);
    }
    if (failure) {
        newChatError_ = failure;
        co_return;
    }
    // Only "created" and "already_pending" mark the user. An answer such as "blocked" still posts
    // its notice below but leaves the button enabled.
    if (newChat::requestMarksUser(result->kind))
        sentFriendRequestUserIDs_.modify([&](auto& ids) { ids.insert(candidate.userID); });
    store_->appendSystemMessage(newChat::friendRequestMessage(result->kind));
    newChatError_ = std::nullopt;
}

} // namespace zuno

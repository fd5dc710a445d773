#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/ChatConnectionState.hpp"
#include "app/Conversation/ConversationSummary.hpp"

namespace zuno {

// The conversation list's pure rules.
namespace conversationList {

// Row order: pinned before unpinned, then newest first. Use with a stable sort so rows with the
// same flag and time keep the store's order.
bool sortConversations(const ConversationSummary& a, const ConversationSummary& b);
// The rows in the list's order, read in place.
std::vector<const ConversationSummary*> sortedRows(const std::vector<ConversationSummary>& conversations);

// Whether the top bar's pill and the banner row show: never online; connecting and syncing only
// after the grace period since the list first appeared; the failure states always.
bool shouldShowConnectionStatus(const ChatConnectionState& state, bool initialConnectionGraceElapsed);

// The search screen replaces the list while the bar is open and its text has two characters or
// more (blanks count).
bool showsSearchResults(bool showsSearch, const std::string& searchText);

// A downward drag of the list opens the search bar when it ends more than 60 points lower.
bool dragOpensSearch(double translationY, bool showsSearch);

// What a row offers, by where it offers it.
enum class RowActionKind { pin, markRead, mute, remove };
struct RowAction {
    RowActionKind kind;
    std::string label;
    std::string symbol;
    bool operator==(const RowAction&) const = default;
};
// Leading swipe: pin, mark read (a full swipe pins).
std::vector<RowAction> leadingSwipeActions(const ConversationSummary& c);
// Trailing swipe: mute, then delete unless it is the system conversation.
std::vector<RowAction> trailingSwipeActions(const ConversationSummary& c);
// Long press: pin, mark read, mute, then delete ("删除会话") unless it is the system conversation.
std::vector<RowAction> contextMenuActions(const ConversationSummary& c);

// The delete confirmation's message for the pending conversation.
std::string deleteConfirmationMessage(const std::optional<ConversationSummary>& pending);

// The small tag after a row's title: "E2EE" for a direct chat, else the kind's title.
std::string kindTag(ConversationKind kind);

} // namespace conversationList
} // namespace zuno

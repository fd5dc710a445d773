/*
 * Decides the list's order, which actions a row offers, when the connection status shows and when
 * the search opens or takes over. The functions keep no state and change nothing they are given:
 * the views pass in what they know and draw the answer.
 */
#include "app/Conversation/List/ConversationListRules.hpp"

#include <algorithm>

#include "platform/foundation/Unicode.hpp"

namespace zuno::conversationList {

// With equal flags and times the answer is false both ways round, as the standard sorts require. A
// pinned row from Monday comes before an unpinned one from Friday, because the time is compared
// only between rows with the same flag.
bool sortConversations(const ConversationSummary& a, const ConversationSummary& b) {
    if (a.isPinned != b.isPinned) return a.isPinned;
    return a.lastMessageAt > b.lastMessageAt;
}

// The pointers refer to the elements of conversations, so they hold only while that vector lives
// and is not resized or reordered.
std::vector<const ConversationSummary*> sortedRows(const std::vector<ConversationSummary>& conversations) {
    std::vector<const ConversationSummary*> rows;
    rows.reserve(conversations.size());
    for (const auto& c : conversations) rows.push_back(&c);
    std::stable_sort(rows.begin(), rows.end(), [](const ConversationSummary* a, const ConversationSummary* b) {
        return sortConversations(*a, *b);
    });
    return rows;
}

bool shouldShowConnectionStatus(const ChatConnectionState& state, bool initialConnectionGraceElapsed) {
    if (state.is<ChatConnectionState::Online>()) return false;
    if (state.is<ChatConnectionState::Connecting>() || state.is<ChatConnectionState::Syncing>())
        return initialConnectionGraceElapsed;
    // Any state not named above counts as a failure and shows without waiting for the grace
    // period.
    return true;
}

bool showsSearchResults(bool showsSearch, const std::string& searchText) {
    // Graphemes are counted, not bytes: 好 is three bytes in UTF-8 but one character, so it keeps
    // the list, while 你好 brings up the results.
    return showsSearch && unicode::graphemeCount(searchText) > 1;
}

// The limit itself is not enough: 60 leaves the bar closed, 60.5 opens it. An upward drag is
// negative and never passes.
bool dragOpensSearch(double translationY, bool showsSearch) { return !showsSearch && translationY > 60; }

namespace {

RowAction pin(const ConversationSummary& c) {
    // The label names what a tap will do, not the present state: a pinned row offers 取消置顶.
    return {RowActionKind::pin, c.isPinned ? "取消置顶" : "置顶", "pin"};
}
RowAction markRead() { return {RowActionKind::markRead, "标为已读", "envelope.open"}; }
RowAction mute(const ConversationSummary& c) {
    return {RowActionKind::mute, c.isMuted ? "取消免打扰" : "免打扰", c.isMuted ? "bell" : "bell.slash"};
}

} // namespace

std::vector<RowAction> leadingSwipeActions(const ConversationSummary& c) { return {pin(c), markRead()}; }

std::vector<RowAction> trailingSwipeActions(const ConversationSummary& c) {
    std::vector<RowAction> out{mute(c)};
    // The kind is tested where the action is offered, so the system conversation's row has no way
    // to ask for its own removal.
    if (c.kind != ConversationKind::system) out.push_back({RowActionKind::remove, "删除", "trash"});
    return out;
}

std::vector<RowAction> contextMenuActions(const ConversationSummary& c) {
    std::vector<RowAction> out{pin(c), markRead(), mute(c)};
    if (c.kind != ConversationKind::system) out.push_back({RowActionKind::remove, "删除会话", "trash"});
    return out;
}

std::string deleteConfirmationMessage(const std::optional<ConversationSummary>& pending) {
    return "将从本机删除「" + (pending ? pending->title : std::string("这条会话")) + "」的会话记录。";
}

std::string kindTag(ConversationKind kind) {
    if (kind == ConversationKind::direct) return "E2EE";
    return std::string(conversationKindTitle(kind));
}

} // namespace zuno::conversationList

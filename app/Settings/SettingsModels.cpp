/*
 * Maps settings pages to stable strings and back, and runs the clear-history action. The action
 * takes a conversation id that callers obtain from currentConversation, and reports its progress
 * through storageClearState.
 */
#include "app/Settings/SettingsModels.hpp"

#include <utility>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Search/GlobalSearchStore.hpp"

namespace zuno {

namespace {
// Both lookups read this one table, so the two directions can't disagree. A new page needs a row
// here, or rawValue gives an empty string for it.
constexpr std::pair<SettingsScreenID, std::string_view> rawValues[] = {
    {SettingsScreenID::accountSecurity, "accountSecurity"}, {SettingsScreenID::devices, "devices"},
    {SettingsScreenID::encryption, "encryption"},           {SettingsScreenID::privacy, "privacy"},
    {SettingsScreenID::notifications, "notifications"},     {SettingsScreenID::storage, "storage"},
    {SettingsScreenID::language, "language"},               {SettingsScreenID::developer, "developer"},
    {SettingsScreenID::about, "about"},
};
} // namespace

std::string_view rawValue(SettingsScreenID id) {
    for (auto [screen, raw] : rawValues)
        if (screen == id) return raw;
    return {};
}

// The match is exact and case-sensitive: "devices" is found, "Devices" gives nullopt.
std::optional<SettingsScreenID> settingsScreenFromRawValue(std::string_view raw) {
    for (auto [screen, name] : rawValues)
        if (name == raw) return screen;
    return std::nullopt;
}

std::optional<std::int64_t> SettingsStore::currentConversation(const ConversationStore* conversations) {
    // The empty check guards back(), which is undefined on an empty container.
    if (!conversations || conversations->heldConversationIDs().empty()) return std::nullopt;
    return conversations->heldConversationIDs().back();
}

void SettingsStore::clearLocalChatHistory(GlobalSearchStore& searchStore, ConversationStore* conversations,
                                          std::int64_t conversationID) {
    storageClearState = "clearing";
    // Without a conversation store this step is skipped, but the search results are still cleared.
    if (conversations) conversations->clearMessages(conversationID);
    searchStore.clearChatHistory(conversationID);
    storageClearState = "completed";
}

std::string clearHistoryQuestion(const std::string& conversationTitle) {
    if (conversationTitle.empty()) return "清空这个聊天的记录？";
    return "清空与「" + conversationTitle + "」的聊天记录？";
}

} // namespace zuno

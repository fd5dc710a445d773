#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Published.hpp"

namespace zuno {

class ConversationStore;
class GlobalSearchStore;

// The settings pages, in the order the settings list shows them.
enum class SettingsScreenID { accountSecurity, devices, encryption, privacy, notifications, storage, language, developer, about };

inline constexpr std::array<SettingsScreenID, 9> allSettingsScreens{
    SettingsScreenID::accountSecurity, SettingsScreenID::devices,  SettingsScreenID::encryption,
    SettingsScreenID::privacy,         SettingsScreenID::notifications, SettingsScreenID::storage,
    SettingsScreenID::language,        SettingsScreenID::developer, SettingsScreenID::about};

std::string_view rawValue(SettingsScreenID id);
std::optional<SettingsScreenID> settingsScreenFromRawValue(std::string_view raw);

// The small state the settings pages share: how the last clear-history action went.
class SettingsStore : public ObservableObject {
public:
    // "idle" before the first clear, "clearing" while it runs, "completed" after it.
    Published<std::string> storageClearState{this, "idle"};

    // The conversation the clear action works on: the chat opened last in the messages tab of
    // this session, none when no chat was opened (or no conversation store is at hand).
    static std::optional<std::int64_t> currentConversation(const ConversationStore* conversations);

    // Clears that conversation's history in the conversation store and the local database, and
    // drops its results from the search store's chat-history section.
    void clearLocalChatHistory(GlobalSearchStore& searchStore, ConversationStore* conversations, std::int64_t conversationID);
};

// The question asked before a chat's history is cleared, naming the chat ("清空与「Bob」的聊天记录？");
// a chat without a title is called what it is.
std::string clearHistoryQuestion(const std::string& conversationTitle);

} // namespace zuno

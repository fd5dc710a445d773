#pragma once
#include <optional>
#include <string_view>
#include <vector>

namespace zuno {

// One on/off switch of a group; its id and raw value are the case name.
enum class ConversationPermissionKey { memberInvite, memberRename, adminAnnouncementOnly, adminFileManageOnly, joinApproval, muteAll };

std::string_view conversationPermissionKeyRawValue(ConversationPermissionKey key) noexcept;
std::optional<ConversationPermissionKey> conversationPermissionKeyFromRawValue(std::string_view raw) noexcept;
inline std::string_view conversationPermissionKeyID(ConversationPermissionKey key) noexcept {
    return conversationPermissionKeyRawValue(key);
}
// The label of the key's switch.
std::string_view conversationPermissionKeyTitle(ConversationPermissionKey key) noexcept;
const std::vector<ConversationPermissionKey>& conversationPermissionKeyAllCases();

} // namespace zuno

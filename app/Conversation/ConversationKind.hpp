#pragma once
#include <optional>
#include <string_view>
#include <vector>

namespace zuno {

// The kind of a conversation row; its raw value is the case name.
enum class ConversationKind { direct, discussion, group, system };

std::string_view conversationKindRawValue(ConversationKind kind) noexcept;
std::optional<ConversationKind> conversationKindFromRawValue(std::string_view raw) noexcept;
// "私聊", "快速讨论", "群聊", "系统消息".
std::string_view conversationKindTitle(ConversationKind kind) noexcept;
const std::vector<ConversationKind>& conversationKindAllCases();

} // namespace zuno

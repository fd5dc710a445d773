#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zuno {

// The ways to start something new from the messages tab; the new-chat sheet is one view
// parameterised by it.
enum class NewChatFlow { direct, discussion, group, addFriend, scan, invite };

// The case name; also the flow's identity.
std::string_view newChatFlowRawValue(NewChatFlow flow) noexcept;
// Exact and case-sensitive; any other text gives none.
std::optional<NewChatFlow> newChatFlowFromRawValue(std::string_view raw) noexcept;
// The sheet's navigation title.
std::string_view newChatFlowTitle(NewChatFlow flow) noexcept;
// Whether the sheet has a confirm button at all, and its caption (empty when it has none).
bool newChatFlowCanConfirm(NewChatFlow flow) noexcept;
std::string_view newChatFlowConfirmTitle(NewChatFlow flow) noexcept;

} // namespace zuno

#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuno {

// An entry of the composer's more panel; each opens one of the chat's local flows.
enum class MoreAction { album, camera, file, location, favorites, contact, voiceCall, videoCall };

// The case name: "album" ... "videoCall".
std::string_view moreActionRawValue(MoreAction action) noexcept;
// Exact and case-sensitive; anything else gives none.
std::optional<MoreAction> moreActionFromRawValue(std::string_view raw) noexcept;
// The eight actions in panel order.
const std::vector<MoreAction>& moreActionAllCases();
std::string_view moreActionTitle(MoreAction action) noexcept;
// The system symbol of the panel button.
std::string_view moreActionIcon(MoreAction action) noexcept;
bool moreActionIsCall(MoreAction action) noexcept;

// The local flow the chat screen opens for a chosen action; its identity is the action's raw value.
struct ChatLocalFlow {
    MoreAction action = MoreAction::album;

    std::string id() const { return std::string(moreActionRawValue(action)); }
    bool operator==(const ChatLocalFlow&) const = default;
};

} // namespace zuno

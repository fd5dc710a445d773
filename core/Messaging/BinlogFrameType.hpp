#pragma once
#include <optional>
#include <string_view>

namespace zuno {

// The kind of a runtime message event; its text form is the case name.
enum class BinlogFrameType {
    messageSending,
    messageFailed,
    messageSent,
    messageRecalled,
    messageEdited,
    messageRead,
    messageBurned,
    conversationUpdated,
    membershipChanged,
    presence,
    announce,
};

std::string_view binlogFrameTypeRawValue(BinlogFrameType type) noexcept;
// Exact, case-sensitive match of a case name; anything else gives none.
std::optional<BinlogFrameType> binlogFrameTypeFromRawValue(std::string_view raw) noexcept;

} // namespace zuno

/*
 * Maps event kinds to their text names and back by scanning one table, so both directions share
 * the same pairs.
 */
#include "core/Messaging/BinlogFrameType.hpp"

#include <array>
#include <utility>

namespace zuno {

namespace {

// The size is written out: a twelfth pair does not compile until it is raised, while a size larger
// than the list leaves zeroed slots that pair an empty name with the first enumerator.
constexpr std::array<std::pair<BinlogFrameType, std::string_view>, 11> names{{
    {BinlogFrameType::messageSending, "messageSending"},
    {BinlogFrameType::messageFailed, "messageFailed"},
    {BinlogFrameType::messageSent, "messageSent"},
    {BinlogFrameType::messageRecalled, "messageRecalled"},
    {BinlogFrameType::messageEdited, "messageEdited"},
    {BinlogFrameType::messageRead, "messageRead"},
    {BinlogFrameType::messageBurned, "messageBurned"},
    {BinlogFrameType::conversationUpdated, "conversationUpdated"},
    {BinlogFrameType::membershipChanged, "membershipChanged"},
    {BinlogFrameType::presence, "presence"},
    {BinlogFrameType::announce, "announce"},
}};

} // namespace

std::string_view binlogFrameTypeRawValue(BinlogFrameType type) noexcept {
    for (const auto& [t, name] : names)
        if (t == type) return name;
    // Reached only for a value with no table entry, such as an integer cast to the enum.
    return {};
}

std::optional<BinlogFrameType> binlogFrameTypeFromRawValue(std::string_view raw) noexcept {
    for (const auto& [t, name] : names)
        if (name == raw) return t;
    return std::nullopt;
}

} // namespace zuno

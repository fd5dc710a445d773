/*
 * Maps conversation kinds to raw strings and Chinese titles and back from raw strings. Two
 * constant tables hold the pairs, and the lookups scan whichever one they are given.
 */
#include "app/Conversation/ConversationKind.hpp"

#include "app/Conversation/RawValueTable.hpp"

namespace zuno {

namespace {

constexpr RawValueTable<ConversationKind, 4> raws{{
    {ConversationKind::direct, "direct"},
    {ConversationKind::discussion, "discussion"},
    {ConversationKind::group, "group"},
    {ConversationKind::system, "system"},
}};

constexpr RawValueTable<ConversationKind, 4> titles{{
    {ConversationKind::direct, "私聊"},
    {ConversationKind::discussion, "快速讨论"},
    {ConversationKind::group, "群聊"},
    {ConversationKind::system, "系统消息"},
}};

} // namespace

std::string_view conversationKindRawValue(ConversationKind kind) noexcept { return rawValueIn(raws, kind); }
std::optional<ConversationKind> conversationKindFromRawValue(std::string_view raw) noexcept { return caseIn(raws, raw); }
std::string_view conversationKindTitle(ConversationKind kind) noexcept { return rawValueIn(titles, kind); }

// This list is written out by hand, separately from the tables: a new kind needs an entry here, a
// row in both tables and a larger table size.
const std::vector<ConversationKind>& conversationKindAllCases() {
    static const std::vector<ConversationKind> all{ConversationKind::direct, ConversationKind::discussion,
                                                   ConversationKind::group, ConversationKind::system};
    return all;
}

} // namespace zuno

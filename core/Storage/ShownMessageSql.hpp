#pragma once
#include <string_view>

namespace zuno::storage {

// Of a stored message `m`, in SQL: whether its chat may show it at all. It was not kept out of
// its chat, its body opened or no key was held for it, and no other message carried its sealed
// body first, in whatever conversation.
inline constexpr std::string_view shownMessageCondition =
    "NOT EXISTS (SELECT 1 FROM kept_out_messages k WHERE k.message_id = m.message_id) "
    "AND NOT EXISTS (SELECT 1 FROM unopened_bodies u WHERE u.message_id = m.message_id) "
    "AND NOT EXISTS (SELECT 1 FROM message_seals s JOIN first_seals f ON f.seal = s.seal "
    "WHERE s.message_id = m.message_id AND f.message_id <> m.message_id)";

} // namespace zuno::storage

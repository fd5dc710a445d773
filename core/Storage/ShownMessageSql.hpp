#pragma once
#include <string>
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

// The same, for the signed-in user whose id is the statement's parameter `?<userParameter>`: and
// in a direct chat whose peer is not known, only the user's own.
inline std::string shownToUserCondition(int userParameter) {
    const std::string me = "?" + std::to_string(userParameter);
    return std::string(shownMessageCondition) + " AND (m.sender_id = " + me +
           " OR NOT EXISTS (SELECT 1 FROM conversations pc WHERE pc.conversation_id = m.conversation_id "
           "AND pc.conv_type <> 2 AND pc.peer_user_id <= 0))";
}

// What may speak for its chat in the list: a message shown to the user, and not one of the
// user's that this device neither sealed nor sent (it may have been written elsewhere).
inline std::string speaksForChatCondition(int userParameter) {
    const std::string me = "?" + std::to_string(userParameter);
    return shownToUserCondition(userParameter) + " AND (m.sender_id <> " + me +
           " OR EXISTS (SELECT 1 FROM own_messages om WHERE om.message_id = m.message_id)"
           " OR EXISTS (SELECT 1 FROM message_seals s JOIN own_seals o ON o.seal = s.seal WHERE s.message_id = m.message_id))";
}

} // namespace zuno::storage

#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace zuno {
class LocalDatabase;
}

namespace zuno::messageTrust {

// Who a conversation may show as the sender of a server message. The server labels every
// message, and a sealed text does not prove which member wrote it, so the label is believed only
// where the conversation can have that sender.
struct Senders {
    // The signed-in user.
    std::int64_t me = 0;
    // A direct chat's other person; absent for a conversation of several people, 0 when the row
    // does not know it.
    std::optional<std::int64_t> peer{};
    // The members of a conversation of several people as the server lists them; absent while no
    // list is known.
    std::optional<std::vector<std::int64_t>> members{};
};

// What a conversation makes of a sender label.
enum class Belief {
    // The conversation can have this sender: in a direct chat one of its two people, in a group
    // the user or a member the list names; and where nothing can be told (no signed-in user) the
    // label stands.
    believed,
    // A conversation whose people are not known yet (a direct chat without its peer, a group
    // without its member list) believes only the user's own messages; the others wait until
    // its people are known.
    awaitingPeople,
    // The conversation cannot have this sender.
    outsider,
};
Belief belief(const Senders& senders, std::int64_t senderID);

// Why a message stays out of its chat: its sender is not one the chat can have, it repeats a
// sealed body another message carried first, or it carries a body this device sealed under
// another name than the user's.
enum class Reason { outsider, replay, reflected };

// The log line of a message kept out of its chat: ids and the reason, never content.
std::string keptOutLine(std::int64_t messageID, std::int64_t conversationID, std::int64_t senderID, Reason reason);
// Logs that line the first time the message is kept out: as the user's database remembers it, or
// without one, as `logged` does. Never throws.
void noteKeptOut(LocalDatabase* database, std::unordered_set<std::int64_t>* logged, std::int64_t messageID,
                 std::int64_t conversationID, std::int64_t senderID, Reason reason);

// The placeholder of a body that could not be read: "[加密消息]" unless the chat is known to
// have no key ("[无法显示的消息]": nothing in it was sealed, so nothing is waiting for a key).
const std::string& unreadableText(std::optional<bool> chatSeals);

} // namespace zuno::messageTrust

/*
 * Decides whether a conversation may show a message under the sender the server names, and logs
 * the messages that are kept out. The decision depends only on the ids passed in, while the
 * logging needs a memory, the database or the caller's set, to avoid repeating a line.
 */
#include "app/Conversation/MessageTrust.hpp"

#include <algorithm>

#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno::messageTrust {

Belief belief(const Senders& senders, std::int64_t senderID) {
    // Without knowing who the user is, no label can be told from another.
    if (senders.me <= 0 || senderID == senders.me) return Belief::believed;
    // A peer that is present settles the answer, and the member list is not consulted. With me 5
    // and peer 9, sender 9 is believed and sender 7 is an outsider; with peer 0 both wait.
    if (senders.peer) {
        if (*senders.peer <= 0) return Belief::awaitingPeople;
        return senderID == *senders.peer ? Belief::believed : Belief::outsider;
    }
    // An absent list means wait, but an empty one counts as known and makes everyone except the
    // user an outsider.
    if (!senders.members) return Belief::awaitingPeople;
    return std::find(senders.members->begin(), senders.members->end(), senderID) != senders.members->end() ? Belief::believed
                                                                                                           : Belief::outsider;
}

namespace {

const char* reasonName(Reason reason) {
    switch (reason) {
    case Reason::outsider: return "outsider";
    case Reason::replay: return "replay";
    case Reason::reflected: return "reflected";
    }
    return "outsider";
}

} // namespace

std::string keptOutLine(std::int64_t messageID, std::int64_t conversationID, std::int64_t senderID, Reason reason) {
    return "[MessageTrust] kept out message=" + std::to_string(messageID) + " conversation=" + std::to_string(conversationID) +
           " sender=" + std::to_string(senderID) + " reason=" + reasonName(reason);
}

void noteKeptOut(LocalDatabase* database, std::unordered_set<std::int64_t>* logged, std::int64_t messageID,
                 std::int64_t conversationID, std::int64_t senderID, Reason reason) {
    bool first = false;
    if (database) {
        try {
            first = database->noteKeptOutMessage(messageID, conversationID, senderID, reasonName(reason));
        } catch (const std::exception&) {
            // Unrecorded, it may be logged again; it stays out of the chat all the same.
            first = true;
        }
    } else {
        // The insert succeeds only for an id not yet in the set. With neither a database nor a
        // set, each call logs.
        first = !logged || logged->insert(messageID).second;
    }
    if (first) logLine(keptOutLine(messageID, conversationID, senderID, reason));
}

const std::string& unreadableText(std::optional<bool> chatSeals) {
    // Only a known false matches; an absent value compares unequal to false and gets the encrypted
    // placeholder, as true does.
    return chatSeals == false ? MessageDisplayText::unreadablePlaceholder() : MessageDisplayText::encryptedPlaceholder();
}

} // namespace zuno::messageTrust

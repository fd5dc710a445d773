#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Messaging/OpenedBody.hpp"
#include "core/Storage/DBMessage.hpp"
#include "core/Storage/DBMessageTrust.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

class LocalDatabase;

// What the client notes in the user's database of the bodies it sends and meets, and asks of it
// before an edit is taken in, so that what this device made can be told from what the server
// made. A failing database never stops a message: what could not be noted is not known later,
// and a question that cannot be answered is answered the cautious way (nothing known).
class MessageLedger {
public:
    MessageLedger(std::shared_ptr<LocalDatabase> database, std::int64_t userID);

    // The signed-in user, whose messages these are.
    std::int64_t userID() const { return userID_; }

    // A conversation the client holds a key for; told to the database once.
    void noteSealedConversation(std::int64_t conversationID);
    bool sealedConversation(std::int64_t conversationID);

    // What this device sends: a body it sealed (before it leaves), the message the server
    // acknowledged, an edit of one of its own messages (before it leaves).
    void noteOwnSeal(std::int64_t conversationID, const Bytes& seal);
    void noteOwnMessage(std::int64_t conversationID, std::int64_t messageID);
    void noteOwnEdit(std::int64_t messageID, ByteView text);
    bool madeEdit(std::int64_t messageID, ByteView text);
    bool isOwnSeal(std::int64_t conversationID, const Bytes& seal);

    // The body of a new message: its seal when it opened, or that it did not open where a key was
    // held. Answers what is known of the message at once, from the database and the bodies met
    // before whose notes still wait (nothing more where the database cannot be read); the note
    // itself waits for `writeNotes`, so the message can be shown before any commit.
    DBMessageTrust noteReceivedBody(std::int64_t conversationID, std::int64_t messageID, const OpenedBody& body);
    // Writes the notes of the bodies met since, in one transaction. Called before the messages
    // themselves are kept; a failing database leaves them out, as any note.
    void writeNotes();
    // The body of an edit that is taken in: the same, and the message that carried its seal
    // first (this one when none did before).
    std::int64_t noteEditedBody(std::int64_t conversationID, std::int64_t messageID, const OpenedBody& body);
    // The message as this device stores it; none when it is not stored (or cannot be read).
    std::optional<DBMessage> storedMessage(std::int64_t messageID);

private:
    struct WaitingNote {
        std::int64_t conversationID = 0;
        std::int64_t messageID = 0;
        OpenedBody::Seal seal = OpenedBody::Seal::noKey;
        Bytes sealDigest;
    };
    bool carriedBefore(std::int64_t conversationID, std::int64_t messageID, const Bytes& seal) const;

    std::shared_ptr<LocalDatabase> database_;
    std::vector<WaitingNote> waiting_;
    std::int64_t userID_ = 0;
    std::unordered_set<std::int64_t> sealedNoted_;
};

} // namespace zuno

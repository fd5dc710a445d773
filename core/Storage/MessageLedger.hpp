#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Messaging/OpenedBody.hpp"
#include "core/Storage/DBMessage.hpp"
#include "core/Storage/DBMessageTrust.hpp"
#include "core/Storage/NamedMessageFields.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

class LocalDatabase;

// What the client notes in the user's database of the bodies it sends and meets, and asks of it
// before an edit is taken in, so that what this device made can be told from what the server
// made. A failing database never stops a message: what could not be noted is not known later,
// and a question that cannot be answered is answered the cautious way (nothing known).
//
// A sealed body is noted once for the whole store, whatever conversation it came in: one
// direct-chat key serves every conversation with the same person.
class MessageLedger {
public:
    MessageLedger(std::shared_ptr<LocalDatabase> database, std::int64_t userID);

    // The signed-in user, whose messages these are.
    std::int64_t userID() const { return userID_; }

    // A conversation the client holds a key for; told to the database once.
    void noteSealedConversation(std::int64_t conversationID);
    bool sealedConversation(std::int64_t conversationID);

    // What this device sends: a body it sealed (before it leaves), the message the server
    // acknowledged with the body sent (as it was before sealing), an edit of one of its own
    // messages (before it leaves).
    void noteOwnSeal(const Bytes& seal);
    void noteOwnMessage(std::int64_t conversationID, std::int64_t messageID, ByteView body);
    void noteOwnEdit(std::int64_t messageID, ByteView text);
    bool madeEdit(std::int64_t messageID, ByteView text);
    bool isOwnSeal(const Bytes& seal);
    // Why the server's answer to a send cannot name this message: the id is held, or was met,
    // with another body (`seal` is the sent body's when it was sealed, `body` what was sealed) or
    // in another conversation. None when it can.
    const char* refusedAnswer(std::int64_t conversationID, std::int64_t messageID, const std::optional<Bytes>& seal,
                              ByteView body);

    // The body of a new message: its seal when it opened, or that it did not open where a key was
    // held. Answers what is known of the message at once, from the database and the bodies met
    // before whose notes still wait (nothing more where the database cannot be read); the note
    // itself waits for `writeNotes`, so the message can be shown before any commit. A send of this
    // device acknowledged with this id counts as this device's only when it came with the body
    // sent (a recall's empty body is no claim either way).
    DBMessageTrust noteReceivedBody(std::int64_t conversationID, std::int64_t messageID, const OpenedBody& body,
                                    bool recalled = false);
    // Writes the notes of the bodies met since, in one transaction. Called before the messages
    // themselves are kept; a failing database leaves them out, as any note.
    void writeNotes();
    // The body of an edit that is taken in: the same, and the message that carried its seal
    // first (this one when none did before).
    std::int64_t noteEditedBody(std::int64_t conversationID, std::int64_t messageID, const OpenedBody& body);
    // The body of a message met on a history page, noted at once: what is known of it then.
    DBMessageTrust notePulledBody(std::int64_t conversationID, std::int64_t messageID, const OpenedBody& body);
    // What was noted of a stored message.
    DBMessageTrust trustOf(std::int64_t messageID);

    // The judgement of what is said of a message this device stores, one row of the list at a
    // time; each names the reason a claim is refused, none when it stands. The fields around its
    // body: a stored message keeps its conversation, sender, type, place and reply, and a recall
    // is final.
    static const char* refusedFields(const DBMessage& stored, const NamedMessageFields& named);
    // A new body of it (an edit, or a create or history row reusing its id), opened with the
    // key of its own conversation: the user's own changes only by an edit this device made,
    // another's never to a body this device sealed, nor to one another message carried first.
    // A body taken in is noted.
    const char* refusedBody(const DBMessage& stored, const OpenedBody& body);

    // The message as this device stores it, or as the updates taken in before it are about to
    // store it; none when it is neither (or cannot be read).
    std::optional<DBMessage> storedMessage(std::int64_t messageID);
    // A message as the updates taken in leave it, until they are written.
    void noteTakenIn(DBMessage row);
    // What was taken in is written (or given up): the database answers alone again.
    void forgetTakenIn();

private:
    struct WaitingNote {
        std::int64_t conversationID = 0;
        std::int64_t messageID = 0;
        OpenedBody::Seal seal = OpenedBody::Seal::noKey;
        Bytes sealDigest;
        // A digest of the body, which an acknowledged send of this id must have sent; empty for none.
        Bytes bodyDigest;
    };
    bool carriedBefore(std::int64_t messageID, const Bytes& seal) const;

    std::shared_ptr<LocalDatabase> database_;
    std::vector<WaitingNote> waiting_;
    std::unordered_map<std::int64_t, DBMessage> takenIn_;
    std::int64_t userID_ = 0;
    std::unordered_set<std::int64_t> sealedNoted_;
};

} // namespace zuno

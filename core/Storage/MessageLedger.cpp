/*
 * Judges message bodies and fields against what this device has noted before, and records new
 * notes through LocalDatabase. Received bodies are judged at once but their notes wait in memory
 * until writeNotes stores them in one transaction; edits and pulled bodies trigger that write
 * themselves. Until then, checks must look at both the waiting notes and the database. The refusal
 * checks return nullptr to accept, or a short word naming the conflict. Database errors do not
 * reach the caller: a note is left out, or a question gets its fallback answer.
 */
#include "core/Storage/MessageLedger.hpp"

#include <exception>
#include <utility>

#include "core/Messaging/MessageSeal.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

namespace {

// Runs a write of the ledger; a failing one leaves the note out.
template <class F>
void noting(F&& write) {
    // A throw skips the rest of the passed function, so steps placed after a database call run
    // only when that call succeeded.
    try {
        write();
    } catch (const std::exception&) {
    }
}

// Runs a question of the ledger; a failing one answers `otherwise`.
template <class T, class F>
T asking(T otherwise, F&& question) {
    // The type of the fallback fixes the return type, and the answer to the question is converted
    // to it.
    try {
        return question();
    } catch (const std::exception&) {
        return otherwise;
    }
}

// An edit's text, and the body of a send, are known by their digest: the words themselves never
// rest in the ledger.
Bytes editDigest(ByteView text) { return MessageSeal::of({}, text); }
// Digests made here are stored and compared later, so a change to the computation would make every
// noted body look different, and writeNotes would drop the sent-here notes.
Bytes bodyDigest(ByteView body) { return MessageSeal::of({}, body); }

} // namespace

MessageLedger::MessageLedger(std::shared_ptr<LocalDatabase> database, std::int64_t userID)
    : database_(std::move(database)), userID_(userID) {}

void MessageLedger::noteSealedConversation(std::int64_t conversationID) {
    // Ids of zero or below are ignored, and a conversation already noted by this object costs no
    // second write.
    if (conversationID <= 0 || sealedNoted_.contains(conversationID)) return;
    noting([&] {
        // The id is remembered only after the write went through, so a failed one is tried again
        // on the next call.
        database_->noteSealedConversation(conversationID);
        sealedNoted_.insert(conversationID);
    });
}

bool MessageLedger::sealedConversation(std::int64_t conversationID) {
    return sealedNoted_.contains(conversationID) ||
           asking(false, [&] { return database_->isSealedConversation(conversationID); });
}

void MessageLedger::noteOwnSeal(const Bytes& seal) {
    noting([&] { database_->noteOwnSeal(seal); });
}

void MessageLedger::noteOwnMessage(std::int64_t conversationID, std::int64_t messageID, ByteView body) {
    // The database takes the message id first and the conversation second, the reverse of this
    // method. Both are 64-bit integers, so the compiler would not notice a swap.
    noting([&] { database_->noteOwnMessage(messageID, conversationID, bodyDigest(body)); });
}

void MessageLedger::noteOwnEdit(std::int64_t messageID, ByteView text) {
    noting([&] { database_->noteOwnEdit(messageID, editDigest(text)); });
}

bool MessageLedger::madeEdit(std::int64_t messageID, ByteView text) {
    // A failed lookup answers false, which refusedBody then treats as an edit not made here.
    return asking(false, [&] { return database_->madeEdit(messageID, editDigest(text)); });
}

bool MessageLedger::isOwnSeal(const Bytes& seal) {
    return asking(false, [&] { return database_->isOwnSeal(seal); });
}

// Checks the message id named in answer to a send against all that is known of that id: the stored
// row, the waiting notes and the database notes. An id never met before has nothing to conflict
// with and is accepted.
const char* MessageLedger::refusedAnswer(std::int64_t conversationID, std::int64_t messageID, const std::optional<Bytes>& seal,
                                         ByteView body) {
    const Bytes digest = bodyDigest(body);
    const auto stored = storedMessage(messageID);
    if (stored && stored->conversationId != conversationID) return "conversation";
    // The sealed body the id was met with, in this intake or before.
    std::optional<Bytes> met;
    // Notes from the current intake are not in the database yet, so they are searched here. The
    // first opened seal for the id counts, as it does in the table.
    for (const auto& w : waiting_) {
        if (w.messageID != messageID) continue;
        if (w.conversationID != conversationID) return "conversation";
        if (w.seal == OpenedBody::Seal::notOpened) return "body";
        if (w.seal == OpenedBody::Seal::opened && !met) met = w.sealDigest;
    }
    const auto notes = asking(DBBodyNotes{}, [&] { return database_->bodyNotes(messageID); });
    if (notes.keptOut) return "kept_out";
    if (notes.seal) {
        if (notes.sealedIn != conversationID) return "conversation";
        // A seal already in the database was noted earlier than a waiting one, so it takes
        // precedence.
        met = notes.seal;
    }
    if (notes.unopened) return "body";
    // A send made again is answered with its first attempt's message, sealed then: any seal of
    // this device's own will do, with the same words.
    if (met && !(seal && *seal == *met) && !isOwnSeal(*met)) return "body";
    // Matching seals are not enough: the stored words must also equal the words sent.
    if (stored && bodyDigest(stored->payload) != digest) return "body";
    if (notes.sentIn) {
        if (*notes.sentIn != conversationID) return "conversation";
        if (!notes.sentDigest.empty() && notes.sentDigest != digest) return "body";
    }
    return nullptr;
}

DBMessageTrust MessageLedger::noteReceivedBody(std::int64_t conversationID, std::int64_t messageID, const OpenedBody& body,
                                               bool recalled) {
    const bool opened = body.seal == OpenedBody::Seal::opened;
    const bool unopened = body.seal == OpenedBody::Seal::notOpened;
    // A recalled message gives no digest, so its changed content cannot cost it the sent-here
    // note.
    const Bytes digest = recalled ? Bytes{} : bodyDigest(body.bytes);
    DBMessageTrust trust{.messageId = messageID, .unopened = unopened};
    // Asked before the seal is noted: a message that carried it first is another one.
    trust = asking(trust, [&] {
        return database_->arrivingMessageTrust(messageID, opened ? &body.sealDigest : nullptr, unopened,
                                               recalled ? nullptr : &digest);
    });
    // The database knows only seals already written. If messages 5 and 6 bring the same new seal
    // in one intake, the lookup clears both, and only the waiting note of 5 shows that 6 repeats
    // it.
    if (opened && !trust.repeated) trust.repeated = carriedBefore(messageID, body.sealDigest);
    // A recalled message without a key has no seal, no open-or-not result and no digest, so
    // writeNotes would have nothing to store for it.
    if (body.seal != OpenedBody::Seal::noKey || !recalled)
        waiting_.push_back({conversationID, messageID, body.seal, opened ? body.sealDigest : Bytes{}, digest});
    return trust;
}

bool MessageLedger::carriedBefore(std::int64_t messageID, const Bytes& seal) const {
    // The earliest waiting carrier decides. The same message arriving twice is therefore not a
    // repeat of itself.
    for (const auto& w : waiting_)
        if (w.seal == OpenedBody::Seal::opened && w.sealDigest == seal) return w.messageID != messageID;
    return false;
}

void MessageLedger::writeNotes() {
    if (waiting_.empty()) return;
    // The notes are moved to a local that outlives the logging below, because notSent holds
    // pointers into it.
    const auto notes = std::exchange(waiting_, {});
    std::vector<const WaitingNote*> notSent;
    noting([&] {
        database_->transaction([&] {
            notSent.clear();
            // Arrival order matters: the first message to note a seal becomes its first carrier.
            for (const auto& w : notes) {
                if (w.seal == OpenedBody::Seal::opened) database_->noteMessageSeal(w.messageID, w.conversationID, w.sealDigest);
                // Without a key nothing was learned about whether the body opens, so an earlier
                // mark is left alone.
                if (w.seal != OpenedBody::Seal::noKey)
                    database_->noteUnopenedBody(w.messageID, w.conversationID, w.seal == OpenedBody::Seal::notOpened);
                if (!w.bodyDigest.empty() && database_->dropOwnMessageUnlessBody(w.messageID, w.bodyDigest)) notSent.push_back(&w);
            }
        });
    });
    for (const auto* w : notSent)
        logLine("[MessageTrust] sent-here note dropped message=" + std::to_string(w->messageID) +
                " conversation=" + std::to_string(w->conversationID) + " reason=body");
}

// Returns the message that carried the edit's seal first. Any id other than messageID means the
// body was used before, and then the unopened mark is not touched.
std::int64_t MessageLedger::noteEditedBody(std::int64_t conversationID, std::int64_t messageID, const OpenedBody& body) {
    // Which message carried a seal first is asked of the database: what waits is written first.
    writeNotes();
    std::int64_t first = messageID;
    noting([&] {
        if (body.seal == OpenedBody::Seal::opened) first = database_->noteEditSeal(messageID, body.sealDigest);
        if (first == messageID)
            database_->noteUnopenedBody(messageID, conversationID, body.seal == OpenedBody::Seal::notOpened);
    });
    return first;
}

DBMessageTrust MessageLedger::notePulledBody(std::int64_t conversationID, std::int64_t messageID, const OpenedBody& body) {
    const auto arriving = noteReceivedBody(conversationID, messageID, body);
    writeNotes();
    // Read back after the write so that the answer reflects the stored notes; the judgement made
    // on arrival serves if that read fails.
    return asking(arriving, [&] { return database_->messageTrust({messageID}).front(); });
}

DBMessageTrust MessageLedger::trustOf(std::int64_t messageID) {
    return asking(DBMessageTrust{.messageId = messageID}, [&] { return database_->messageTrust({messageID}).front(); });
}

// Compares only the fields that were named; an absent one passes.
const char* MessageLedger::refusedFields(const DBMessage& stored, const NamedMessageFields& named) {
    if (named.conversationId && *named.conversationId != stored.conversationId) return "conversation";
    if (named.senderId && *named.senderId != stored.senderId) return "sender";
    if (named.msgType && *named.msgType != stored.msgType) return "type";
    if (named.seq && *named.seq != stored.seq) return "place";
    if (named.parentMessageId && *named.parentMessageId != stored.parentMessageId) return "reply";
    // Nothing brings a recalled message's body back: neither clearing the flag nor a new body.
    const bool recall = named.recalled.value_or(false);
    // For a recalled message, a cleared flag is refused, and so is a body without the flag. Naming
    // it recalled again passes, even with a body.
    if (stored.recalled && ((named.recalled && !recall) || (named.body && !recall))) return "recalled";
    return nullptr;
}

const char* MessageLedger::refusedBody(const DBMessage& stored, const OpenedBody& body) {
    if (stored.senderId == userID_) {
        // The user's own message changes only by an edit this device made.
        if (!madeEdit(stored.messageId, body.bytes)) return "not_made_here";
    } else if (body.seal == OpenedBody::Seal::opened && isOwnSeal(body.sealDigest)) {
        return "reflected";
    }
    // This check comes last because it writes notes: an edit refused above leaves none behind.
    if (noteEditedBody(stored.conversationId, stored.messageId, body) != stored.messageId) return "replay";
    return nullptr;
}

std::optional<DBMessage> MessageLedger::storedMessage(std::int64_t messageID) {
    // Rows taken in during this intake win over the database. An empty result can mean an unknown
    // message or a failed read.
    if (auto it = takenIn_.find(messageID); it != takenIn_.end()) return it->second;
    return asking(std::optional<DBMessage>{}, [&] { return database_->message(messageID); });
}

void MessageLedger::noteTakenIn(DBMessage row) {
    // The id is copied first, since the row is moved from in the same call that needs it.
    const auto id = row.messageId;
    takenIn_.insert_or_assign(id, std::move(row));
}

void MessageLedger::forgetTakenIn() { takenIn_.clear(); }

} // namespace zuno

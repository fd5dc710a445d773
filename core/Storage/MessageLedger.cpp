#include "core/Storage/MessageLedger.hpp"

#include <exception>
#include <utility>

#include "core/Messaging/MessageSeal.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

namespace {

// Runs a write of the ledger; a failing one leaves the note out.
template <class F>
void noting(F&& write) {
    try {
        write();
    } catch (const std::exception&) {
    }
}

// Runs a question of the ledger; a failing one answers `otherwise`.
template <class T, class F>
T asking(T otherwise, F&& question) {
    try {
        return question();
    } catch (const std::exception&) {
        return otherwise;
    }
}

// An edit's text is known by its digest: the text itself never rests in the ledger.
Bytes editDigest(ByteView text) { return MessageSeal::of({}, text); }

} // namespace

MessageLedger::MessageLedger(std::shared_ptr<LocalDatabase> database, std::int64_t userID)
    : database_(std::move(database)), userID_(userID) {}

void MessageLedger::noteSealedConversation(std::int64_t conversationID) {
    if (conversationID <= 0 || sealedNoted_.contains(conversationID)) return;
    noting([&] {
        database_->noteSealedConversation(conversationID);
        sealedNoted_.insert(conversationID);
    });
}

bool MessageLedger::sealedConversation(std::int64_t conversationID) {
    return sealedNoted_.contains(conversationID) ||
           asking(false, [&] { return database_->isSealedConversation(conversationID); });
}

void MessageLedger::noteOwnSeal(std::int64_t conversationID, const Bytes& seal) {
    noting([&] { database_->noteOwnSeal(conversationID, seal); });
}

void MessageLedger::noteOwnMessage(std::int64_t conversationID, std::int64_t messageID) {
    noting([&] { database_->noteOwnMessage(messageID, conversationID); });
}

void MessageLedger::noteOwnEdit(std::int64_t messageID, ByteView text) {
    noting([&] { database_->noteOwnEdit(messageID, editDigest(text)); });
}

bool MessageLedger::madeEdit(std::int64_t messageID, ByteView text) {
    return asking(false, [&] { return database_->madeEdit(messageID, editDigest(text)); });
}

bool MessageLedger::isOwnSeal(std::int64_t conversationID, const Bytes& seal) {
    return asking(false, [&] { return database_->isOwnSeal(conversationID, seal); });
}

DBMessageTrust MessageLedger::noteReceivedBody(std::int64_t conversationID, std::int64_t messageID, const OpenedBody& body) {
    const bool opened = body.seal == OpenedBody::Seal::opened;
    const bool unopened = body.seal == OpenedBody::Seal::notOpened;
    DBMessageTrust trust{.messageId = messageID, .unopened = unopened};
    // Asked before the seal is noted: a message that carried it first is another one.
    trust = asking(trust, [&] {
        return database_->arrivingMessageTrust(messageID, conversationID, opened ? &body.sealDigest : nullptr, unopened);
    });
    if (opened && !trust.repeated) trust.repeated = carriedBefore(conversationID, messageID, body.sealDigest);
    if (body.seal != OpenedBody::Seal::noKey)
        waiting_.push_back({conversationID, messageID, body.seal, opened ? body.sealDigest : Bytes{}});
    return trust;
}

bool MessageLedger::carriedBefore(std::int64_t conversationID, std::int64_t messageID, const Bytes& seal) const {
    for (const auto& w : waiting_)
        if (w.seal == OpenedBody::Seal::opened && w.conversationID == conversationID && w.sealDigest == seal)
            return w.messageID != messageID;
    return false;
}

void MessageLedger::writeNotes() {
    if (waiting_.empty()) return;
    const auto notes = std::exchange(waiting_, {});
    noting([&] {
        database_->transaction([&] {
            for (const auto& w : notes) {
                if (w.seal == OpenedBody::Seal::opened) database_->noteMessageSeal(w.messageID, w.conversationID, w.sealDigest);
                database_->noteUnopenedBody(w.messageID, w.conversationID, w.seal == OpenedBody::Seal::notOpened);
            }
        });
    });
}

std::int64_t MessageLedger::noteEditedBody(std::int64_t conversationID, std::int64_t messageID, const OpenedBody& body) {
    // Which message carried a seal first is asked of the database: what waits is written first.
    writeNotes();
    std::int64_t first = messageID;
    noting([&] {
        if (body.seal == OpenedBody::Seal::opened) first = database_->noteEditSeal(messageID, conversationID, body.sealDigest);
        if (first == messageID)
            database_->noteUnopenedBody(messageID, conversationID, body.seal == OpenedBody::Seal::notOpened);
    });
    return first;
}

std::optional<DBMessage> MessageLedger::storedMessage(std::int64_t messageID) {
    return asking(std::optional<DBMessage>{}, [&] { return database_->message(messageID); });
}

} // namespace zuno

#include "core/Storage/MessageLedger.hpp"

#include <exception>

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
    bool asked = false;
    const auto ask = [&] {
        trust = asking(trust, [&] {
            return database_->arrivingMessageTrust(messageID, conversationID, opened ? &body.sealDigest : nullptr, unopened);
        });
        asked = true;
    };
    // Asked before the seal is noted (a message that carried it first is another one), and in
    // the notes' own transaction: one commit per arriving message, not three.
    noting([&] {
        database_->transaction([&] {
            ask();
            if (opened) database_->noteMessageSeal(messageID, conversationID, body.sealDigest);
            if (body.seal != OpenedBody::Seal::noKey) database_->noteUnopenedBody(messageID, conversationID, unopened);
        });
    });
    // A transaction that could not begin still asks.
    if (!asked) ask();
    return trust;
}

std::int64_t MessageLedger::noteEditedBody(std::int64_t conversationID, std::int64_t messageID, const OpenedBody& body) {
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

/*
 * Takes the user's own messages from writing to the server's answer, and keeps the connection
 * state that tells when they may leave. A text is sent at once if the connection allows it and
 * nothing has to go before it; otherwise it becomes a queued row, and flushQueuedOutgoingMessages
 * sends such rows one after another in display order. The answer to a text finds its row through
 * clientMsgIDToLocalID_, and the row then takes the server's id or is marked failed. flushing_ and
 * photoUploadsRunning_ are what hold later sends behind earlier ones.
 */
#include <algorithm>
#include <set>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Crypto/PeerKeyUnconfirmed.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Promise.hpp"
#include "platform/async/Spawn.hpp"

namespace zuno {

// ---- connection state

void ConversationStore::setConnectionState(ChatConnectionState state) {
    // The state is stored before the outbox is started at the end. A state without a branch below,
    // such as syncing, leaves the last error and the last sync time as they were.
    connectionState_.set(state);
    if (state.is<ChatConnectionState::Online>()) {
        syncSummary_.modify([&](ChatSyncSummary& s) { s.lastSyncedAt = now(); });
        syncSummary_.modify([](ChatSyncSummary& s) { s.lastError.reset(); });
    } else if (state.is<ChatConnectionState::Offline>()) {
        syncSummary_.modify([](ChatSyncSummary& s) { s.lastError = "网络不可用"; });
    } else if (state.is<ChatConnectionState::ServerUnavailable>()) {
        syncSummary_.modify([](ChatSyncSummary& s) { s.lastError = "服务器暂时无法连接"; });
    } else if (auto failed = std::get_if<ChatConnectionState::SyncFailed>(&state.value)) {
        syncSummary_.modify([&](ChatSyncSummary& s) { s.lastError = failed->text; });
    }
    refreshPendingOutgoingCount();
    // What waited for the network goes out as soon as the connection allows it.
    startOutboxFlushIfPossible();
}

// This also takes the store out of syncing, which is how retryConnection can tell that something
// failed during its flush.
void ConversationStore::noteConnectionFailure(std::string text) { setConnectionState(ChatConnectionState::syncFailed(std::move(text))); }

// When already online there is no state to repair, so a flush is enough; from the other states the
// whole retry runs and ends in online unless something fails.
void ConversationStore::connectionRestored() {
    // A retry under way ends the state itself.
    if (connectionState_->is<ChatConnectionState::Syncing>()) return;
    if (connectionState_->is<ChatConnectionState::Online>()) {
        startOutboxFlushIfPossible();
        return;
    }
    spawnDetached(mainExecutor(), withStore(weak_from_this(), [](ConversationStore& s) { return s.retryConnection(); }),
                  "[ConversationStore] reconnected");
}

void ConversationStore::simulateConnectionLoss() { setConnectionState(ChatConnectionState::offline()); }

Task<void> ConversationStore::retryConnection() {
    auto self = shared_from_this();
    setConnectionState(ChatConnectionState::syncing());
    // Setting the state above may have asked for a flush of its own. Whichever of the two runs
    // second waits for the first, so no row is sent twice by them.
    co_await flushQueuedOutgoingMessages();
    // A send that failed during the flush keeps its failure showing.
    if (connectionState_->is<ChatConnectionState::Syncing>()) setConnectionState(ChatConnectionState::online());
}

// ---- the outbox: own rows waiting for the network, sent in the order they were written

ConversationStore::Delivery ConversationStore::deliveryOf(const ChatMessage& row) const {
    // Tested before the kind: a row with an entry in richSends_ goes that way even if its kind is
    // text or photo.
    if (richSends_.contains(row.id)) return Delivery::richSend;
    switch (row.kind) {
    case MessageKind::text: return Delivery::text;
    // A photo whose bytes are no longer at hand cannot be uploaded. As notSendable it also does
    // not hold up the rest of its chat, see mustWaitInOutbox.
    case MessageKind::photo: return photoRetryPayload(row) ? Delivery::photoUpload : Delivery::notSendable;
    // Added on this device only; nothing goes to the server.
    case MessageKind::contact:
    case MessageKind::card:
    case MessageKind::sticker:
    case MessageKind::system:
    case MessageKind::screenCaptureNotice: return Delivery::deviceOnly;
    default: return Delivery::notSendable;
    }
}

// The payload stored for a retry wins, as it carries its own mime type; the row's local photo data
// is the fallback and is passed on as JPEG. The caller gets a copy and may move out of it.
std::optional<ConversationStore::PhotoRetryPayload> ConversationStore::photoRetryPayload(const ChatMessage& row) const {
    if (auto it = photoRetryPayloads_.find(row.id); it != photoRetryPayloads_.end()) return it->second;
    if (row.localPhotoData) return PhotoRetryPayload{*row.localPhotoData, "image/jpeg"};
    return std::nullopt;
}

// A look ahead that spares a task when nothing is queued, so it can be called after each state
// change or new row. It does not ask deliveryOf, so a flush may start for a row that then stays
// queued.
void ConversationStore::startOutboxFlushIfPossible() {
    if (flushing_ || !zunoClient_ || !canSendImmediately()) return;
    const auto& list = messages_.get();
    const bool anyQueued = std::any_of(list.begin(), list.end(), [](const ChatMessage& m) {
        return m.owner == MessageOwner::mine && !m.locallyDeleted && m.status == MessageStatus::queued;
    });
    if (!anyQueued) return;
    spawnDetached(mainExecutor(), withStore(weak_from_this(), [](ConversationStore& s) { return s.flushQueuedOutgoingMessages(); }),
                  "[ConversationStore] outbox");
}

Task<void> ConversationStore::flushQueuedOutgoingMessages() {
    auto self = shared_from_this();
    if (flushing_) {
        // One flush at a time; a second caller waits for the running one.
        auto running = flushDone_;
        // The promise is held in a local pointer because a later flush puts a new one into
        // flushDone_ while this caller may still be waiting on the old one.
        co_await running->wait();
        co_return;
    }
    flushing_ = true;
    flushDone_ = std::make_shared<Promise<bool>>();
    // Ids already picked in this flush. A row that stays queued, such as a photo without bytes,
    // would otherwise be picked again and again and the loop would not end.
    std::set<std::int64_t> tried;
    std::set<std::int64_t> touched;
    for (;;) {
        // Asked again for each row, since the send before it may have changed the connection. Rows
        // not reached keep their queued status for the next flush.
        if (!zunoClient_ || !canSendImmediately()) break;
        // The oldest queued row not tried yet; rows queued meanwhile join the end.
        const ChatMessage* next = nullptr;
        for (const auto& m : messages_.get()) {
            if (m.owner != MessageOwner::mine || m.locallyDeleted || m.status != MessageStatus::queued || tried.contains(m.id))
                continue;
            // The whole list is searched each round instead of walking it once, because sends move
            // and replace rows while this coroutine is suspended.
            if (!next || messageDisplayOrderLess(m, *next)) next = &m;
        }
        if (!next) break;
        // What is needed of the row is copied here: next points into the message list, and a
        // change made during an await below can leave it dangling.
        const std::int64_t id = next->id;
        const std::int64_t conversationID = next->conversationID;
        const Delivery delivery = deliveryOf(*next);
        tried.insert(id);
        touched.insert(conversationID);
        // A medium made earlier in the chat and still going out is its message's place: wait for it.
        if (delivery == Delivery::text || delivery == Delivery::photoUpload || delivery == Delivery::richSend) {
            co_await awaitEarlierUploads(conversationID, id);
            // During the wait the row may have been deleted, sent or given another status, so it
            // is looked up anew. If it is passed over, it stays in tried and this flush does not
            // return to it.
            auto index = indexOfMessage(id);
            if (!index || messages_.get()[*index].status != MessageStatus::queued || messages_.get()[*index].locallyDeleted)
                continue;
            if (!zunoClient_ || !canSendImmediately()) break;
        }
        // Each send is awaited before the next row is chosen, whether it succeeds or fails; that
        // is what keeps the order.
        switch (delivery) {
        case Delivery::text: co_await transmitText(id); break;
        case Delivery::photoUpload: co_await transmitPhoto(id); break;
        case Delivery::richSend: co_await transmitRichSend(id); break;
        // No server answer will come for such a row, so reaching its turn is enough to count it as
        // sent.
        case Delivery::deviceOnly: markMessageStatus(id, MessageStatus::sent); break;
        case Delivery::notSendable: break; // stays queued until its own send path takes it
        }
    }
    // Cleared before the promise is fulfilled, so a caller that resumes from its wait does not
    // find a finished flush still marked as running.
    flushing_ = false;
    flushDone_->fulfil(true);
    // The previews are written once at the end, from the last visible row of each chat the flush
    // touched. A chat with no visible row keeps the preview it has.
    for (auto conversationID : touched) {
        const auto visible = visibleMessages(conversationID);
        if (!visible.empty()) updateConversationPreview(conversationID, visible.back().ownPreview(visible.back().previewText()), now());
    }
    refreshPendingOutgoingCount();
}

// Starts one row and returns without waiting for its end. Unlike the flush it does not wait for
// earlier uploads of the chat either, so order is not kept here.
void ConversationStore::startTransmission(ChatMessage row) {
    switch (deliveryOf(row)) {
    case Delivery::text:
        spawnDetached(mainExecutor(), withStore(weak_from_this(), [id = row.id](ConversationStore& s) { return s.transmitText(id); }),
                      "[ConversationStore] send");
        break;
    case Delivery::photoUpload: {
        // The payload can be used below without a test: deliveryOf answers photoUpload only when
        // photoRetryPayload has a value, and nothing changes in between.
        auto payload = photoRetryPayload(row);
        markMessageStatus(row.id, MessageStatus::sending);
        uploadProgress_.modify([&](auto& m) { m[row.id] = 0.0; });
        uploadPhotoPayload(row.id, row.conversationID, std::move(payload->data), std::move(payload->mimeHint), nullptr);
        break;
    }
    case Delivery::richSend: startRichSend(row.id); break;
    case Delivery::deviceOnly:
    case Delivery::notSendable: break;
    }
}

Task<void> ConversationStore::transmitPhoto(std::int64_t localID) {
    auto self = shared_from_this();
    auto index = indexOfMessage(localID);
    if (!index || !zunoClient_) co_return;
    // A copy, because marking the status below changes the message list this row comes from.
    const ChatMessage row = messages_.get()[*index];
    auto payload = photoRetryPayload(row);
    if (!payload) co_return;
    markMessageStatus(localID, MessageStatus::sending);
    uploadProgress_.modify([&](auto& m) { m[localID] = 0.0; });
    uploadPhotoPayload(localID, row.conversationID, std::move(payload->data), std::move(payload->mimeHint), nullptr);
    // No entry means no upload is running under this id any more, or none was started, so there is
    // nothing to wait for.
    auto running = photoUploadsRunning_.find(localID);
    if (running == photoUploadsRunning_.end()) co_return;
    // The shared pointer is copied out of the map, so the promise outlives the entry if that is
    // erased while this coroutine waits.
    auto done = running->second;
    co_await done->wait();
}

Task<void> ConversationStore::transmitRichSend(std::int64_t localID) {
    auto self = shared_from_this();
    // The send runs on its own; waiting on its promise below gives the flush the same
    // one-at-a-time behaviour as for photos.
    startRichSend(localID);
    auto running = photoUploadsRunning_.find(localID);
    if (running == photoUploadsRunning_.end()) co_return;
    auto done = running->second;
    co_await done->wait();
}

Task<void> ConversationStore::awaitEarlierUploads(std::int64_t conversationID, std::int64_t localID) {
    auto self = shared_from_this();
    // The map can change during a wait, so after each one the search starts over, until no earlier
    // upload of this chat is left.
    for (;;) {
        std::shared_ptr<Promise<bool>> earlier;
        for (const auto& [id, promise] : photoUploadsRunning_) {
            // Only the rows made before it: local ids count down.
            if (id <= localID) continue;
            auto index = indexOfMessage(id);
            if (index && messages_.get()[*index].conversationID == conversationID) {
                earlier = promise;
                break;
            }
        }
        if (!earlier) co_return;
        co_await earlier->wait();
    }
}

bool ConversationStore::sendsNow(std::int64_t conversationID) const {
    return canSendImmediately() && zunoClient_ && !mustWaitInOutbox(conversationID);
}

ChatMessage ConversationStore::newOwnRow(std::int64_t id, std::int64_t conversationID, MessageKind kind, bool sendingNow,
                                         std::string text, std::string clientRequestID) {
    return ChatMessage{.id = id,
                       .conversationID = conversationID,
                       .kind = kind,
                       .owner = MessageOwner::mine,
                       .status = sendingNow ? MessageStatus::sending : MessageStatus::queued,
                       .text = std::move(text),
                       .seq = 0,
                       .clientRequestID = std::move(clientRequestID)};
}

// A running flush holds back new sends in all chats, uploads and queued rows only those of their
// own chat. Queued rows that are notSendable do not count: they can stay queued for long and would
// block the chat's texts.
bool ConversationStore::mustWaitInOutbox(std::int64_t conversationID) const {
    if (flushing_) return true;
    for (const auto& [id, promise] : photoUploadsRunning_) {
        auto index = indexOfMessage(id);
        if (index && messages_.get()[*index].conversationID == conversationID) return true;
    }
    const auto& list = messages_.get();
    return std::any_of(list.begin(), list.end(), [&](const ChatMessage& m) {
        return m.conversationID == conversationID && m.owner == MessageOwner::mine && !m.locallyDeleted &&
               m.status == MessageStatus::queued && deliveryOf(m) != Delivery::notSendable;
    });
}

Task<void> ConversationStore::transmitText(std::int64_t localID) {
    auto self = shared_from_this();
    auto client = zunoClient_;
    auto index = indexOfMessage(localID);
    if (!client || !index) co_return;
    const ChatMessage& row = messages_.get()[*index];
    // The row's own client message id: a repeated send is answered with the stored message.
    SendDraft draft(row.clientRequestID, row.conversationID, row.text, row.replyToMessageID, std::nullopt);
    // Entered anew for each attempt, since the answer to an earlier one removed the entry. It has
    // to be there before the send, or the answer would find no row.
    clientMsgIDToLocalID_[draft.clientMsgID] = localID;
    markMessageStatus(localID, MessageStatus::sending);
    co_await settleTextSend(std::move(client), std::move(draft));
}

// ---- text send

Task<void> ConversationStore::settleTextSend(std::shared_ptr<ConversationServing> client, SendDraft draft) {
    // Taken before the draft is moved away; the answer is matched to its row by this id.
    const std::string clientMsgID = draft.clientMsgID;
    co_await settleTextSend(clientMsgID, client->sendText(std::move(draft)));
}

Task<void> ConversationStore::settleTextSend(std::string clientMsgID, Task<SendResult> sending) {
    std::optional<SendResult> result;
    std::string failure;
    // Told apart by the exception's type, because this failure marks the row differently and
    // leaves the connection state alone.
    bool keyUnconfirmed = false;
    try {
        result = co_await std::move(sending);
    } catch (const std::exception& e) {
        keyUnconfirmed = dynamic_cast<const PeerKeyUnconfirmed*>(&e) != nullptr;
        failure = "消息发送失败：" + failureText(e, "send");
    }
    // Settled outside the try, so an exception thrown while updating the rows is not mistaken for
    // a failed send.
    if (result) completeServerTextSend(clientMsgID, result->messageID, result->seq);
    else failServerTextSend(clientMsgID, failure, keyUnconfirmed);
}

Task<void> ConversationStore::sendText(std::string text, std::int64_t conversationID, std::optional<std::int64_t> replyTo) {
    auto self = shared_from_this();
    auto client = zunoClient_;
    if (!canSendImmediately() || !client || mustWaitInOutbox(conversationID)) {
        // Kept on the device with its reply, and sent by the outbox in order.
        std::optional<std::string> preview = replyTo ? replyPreview(*replyTo, conversationID) : std::nullopt;
        addDeviceTextRow(std::move(text), conversationID, MessageStatus::queued, newClientRequestID(), replyTo,
                         std::move(preview));
        co_return;
    }
    SendDraft draft = SendDraft::make(conversationID, text, replyTo, std::nullopt);
    const std::string clientMsgID = draft.clientMsgID;
    auto sent = startServerTextSend(std::move(client), std::move(draft));
    // A null promise means the row could not be journaled: it already shows as failed and there is
    // no answer to wait for.
    if (sent) co_await settleTextSend(clientMsgID, sent->wait());
}

std::shared_ptr<Promise<SendResult>> ConversationStore::startServerTextSend(std::shared_ptr<ConversationServing> client,
                                                                           SendDraft draft) {
    std::optional<std::string> preview =
        draft.parentMessageID ? replyPreview(*draft.parentMessageID, draft.conversationID) : std::nullopt;
    // Building the row also enters its client message id in clientMsgIDToLocalID_, which is why
    // the failure branch below has to take the entry out again.
    ChatMessage row = serverTextRow(draft.text, draft.conversationID, draft.clientMsgID, draft.parentMessageID, std::move(preview));
    if (!journalOutgoing(row)) {
        // Not kept, so not sent.
        clientMsgIDToLocalID_.erase(draft.clientMsgID);
        row.status = MessageStatus::failed;
        showOwnTextRow(std::move(row));
        return nullptr;
    }
    // Kept: its request is sealed and written first, in this turn, and only then does the row join
    // the store and draw. Its answer is taken in after that, whenever the send ends.
    auto sent = std::make_shared<Promise<SendResult>>();
    // The handler holds the promise by shared pointer, so the send can end safely after this
    // function has returned, and its error reaches whoever waits on the promise.
    asio::co_spawn(mainExecutor(), client->sendText(std::move(draft)), [sent](std::exception_ptr e, SendResult r) {
        if (e) sent->fail(std::move(e));
        else sent->fulfil(std::move(r));
    });
    showOwnTextRow(std::move(row));
    return sent;
}

Task<void> ConversationStore::replyTo(std::int64_t messageID, std::int64_t conversationID, std::string text) {
    co_await sendText(std::move(text), conversationID, messageID);
}

// With forceFailure the row starts as failed, and the flush passes it over because it takes queued
// rows only.
ChatMessage ConversationStore::sendTextOnDevice(std::string text, std::int64_t conversationID, bool forceFailure,
                                                std::string clientRequestID) {
    // Never shown as sent before the server acknowledged it: it waits in the outbox.
    return addDeviceTextRow(std::move(text), conversationID, forceFailure ? MessageStatus::failed : MessageStatus::queued,
                            std::move(clientRequestID), std::nullopt, std::nullopt);
}

ChatMessage ConversationStore::addDeviceTextRow(std::string text, std::int64_t conversationID, MessageStatus status,
                                                std::string clientRequestID, std::optional<std::int64_t> replyToMessageID,
                                                std::optional<std::string> replyPreview) {
    ChatMessage row{.id = nextLocalID(),
                    .conversationID = conversationID,
                    .kind = MessageKind::text,
                    .owner = MessageOwner::mine,
                    .status = status,
                    .text = std::move(text),
                    .seq = 0,
                    .clientRequestID = std::move(clientRequestID),
                    .replyToMessageID = replyToMessageID,
                    .replyPreview = std::move(replyPreview)};
    // The store gets a copy, as the row is still needed for the journal and the preview.
    applyReplay({row});
    const bool kept = journalOutgoing(row);
    updateConversationPreview(conversationID, "你: " + row.previewText(), now());
    if (kept && status == MessageStatus::queued) startOutboxFlushIfPossible();
    // The stored row is preferred to the local copy, which does not show what the steps above may
    // have changed in the store.
    const auto index = indexOfMessage(row.id);
    return index ? messages_.get()[*index] : row;
}

ChatMessage ConversationStore::serverTextRow(const std::string& text, std::int64_t conversationID,
                                             const std::string& clientRequestID,
                                             std::optional<std::int64_t> replyToMessageID,
                                             std::optional<std::string> replyPreview) {
    const std::int64_t localID = nextLocalID();
    clientMsgIDToLocalID_[clientRequestID] = localID;
    return ChatMessage{.id = localID,
                       .conversationID = conversationID,
                       .kind = MessageKind::text,
                       .owner = MessageOwner::mine,
                       .status = optimisticUploadStatus(),
                       .text = text,
                       .seq = 0,
                       .clientRequestID = clientRequestID,
                       .replyToMessageID = replyToMessageID,
                       .replyPreview = std::move(replyPreview)};
}

void ConversationStore::showOwnTextRow(ChatMessage row) {
    // The chat id and the preview are taken out first, because the row is moved into the replay.
    const std::int64_t conversationID = row.conversationID;
    std::string preview = "你: " + row.previewText();
    // The replay counts the pending rows again.
    applyReplay({std::move(row)});
    updateConversationPreview(conversationID, preview, now());
}

// Turns a local row into the server's message and returns false if the answer is refused. The
// index must be valid on entry. The message may already be held under its server id, so that twin
// is looked for first.
bool ConversationStore::adoptServerID(std::size_t index, std::int64_t messageID, std::optional<std::int64_t> seq) {
    const std::int64_t localID = messages_.get()[index].id;
    std::optional<std::size_t> twin;
    const auto& list = messages_.get();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (i != index && list[i].id == messageID) {
            twin = i;
            break;
        }
    // The id already belongs to a held row that this answer does not fit. The own row is marked
    // failed and the held one is left untouched.
    if (twin && !answerFitsHeldRow(list[index], list[*twin])) {
        markSendFailed(localID, false);
        return false;
    }
    // Read while the index still points at the own row; both branches below remove or move it.
    const auto preview = messages_.get()[index].previewText();
    seenMessageIDs_.erase(localID);
    sentHere_.insert(messageID);
    if (twin) {
        // The server's copy arrived first (through the read model or a history page): one row
        // stays, the server's, and it counts as sent.
        const std::size_t keep = *twin > index ? *twin - 1 : *twin;
        // Erasing the own row shifts the ones after it. With index 3 and the twin at 5, the twin
        // ends up at 4; with the twin at 1 it stays at 1.
        messages_.modify([&](auto& v) { v.erase(v.begin() + static_cast<std::ptrdiff_t>(index)); });
        messages_.modify([&](auto& v) {
            auto& row = v[keep];
            // An answer without a number, or with 0, must not wipe out the seq the server's copy
            // already has.
            if (seq && *seq != 0) row.seq = *seq;
            // Only a status from before the acknowledgement is raised to sent; another one the
            // twin already has is kept.
            if (row.status == MessageStatus::queued || row.status == MessageStatus::sending ||
                row.status == MessageStatus::failed)
                row.status = MessageStatus::sent;
            settleAdoptedRow(row);
        });
    } else {
        // With its server id the row moves to its place among the server's messages. Left where
        // it was made (behind this device's own rows), a message sent after it that arrives later
        // could land above it here, and below it everywhere else.
        messages_.modify([&](auto& v) {
            ChatMessage row = std::move(v[index]);
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(index));
            row.id = messageID;
            if (seq) row.seq = *seq;
            row.status = MessageStatus::sent;
            // The quick insertion reports whether the list was in order; if it was not, the place
            // found means nothing and the whole list is sorted.
            if (!insertInDisplayOrder(v, std::move(row)).ordered) sortInDisplayOrder(v);
        });
    }
    seenMessageIDs_.insert(messageID);
    // The search entry moves from the local id to the server's, or a hit would lead to an id that
    // no row carries.
    fts_->tombstone(localID);
    fts_->upsert(messageID, preview);
    return true;
}

void ConversationStore::completeServerTextSend(const std::string& clientRequestID, std::int64_t messageID, std::int64_t seq) {
    auto entry = clientMsgIDToLocalID_.find(clientRequestID);
    std::optional<std::size_t> index;
    if (entry != clientMsgIDToLocalID_.end()) {
        index = indexOfMessage(entry->second);
        // Removed before the answer is worked in, so a second answer for the same request finds no
        // row to change and merely clears the journal again.
        clientMsgIDToLocalID_.erase(entry);
    }
    // A refused answer leaves the row failed, kept to be sent again.
    if (index && !adoptServerID(*index, messageID, seq)) return;
    // Acknowledged: nothing of it is left to send, whether or not its row is still here.
    journalRemove(clientRequestID);
    if (index) refreshPendingOutgoingCount();
}

// If the request is no longer known there is no row to mark, but the reason still reaches the
// connection state unless the key was the cause.
void ConversationStore::failServerTextSend(const std::string& clientRequestID, const std::string& reason, bool keyUnconfirmed) {
    auto entry = clientMsgIDToLocalID_.find(clientRequestID);
    if (entry != clientMsgIDToLocalID_.end()) {
        const std::int64_t localID = entry->second;
        clientMsgIDToLocalID_.erase(entry);
        markSendFailed(localID, keyUnconfirmed);
    }
    // A key the server withholds is no fault of the connection: the row and the chat's notice say so.
    if (!keyUnconfirmed) noteConnectionFailure(reason);
}

void ConversationStore::markSendFailed(std::int64_t localID, bool keyUnconfirmed) {
    auto index = indexOfMessage(localID);
    if (!index) return;
    messages_.modify([&](auto& v) {
        v[*index].status = MessageStatus::failed;
        // Written on each failure, so a mark left by an earlier attempt goes when the next one
        // fails for another reason.
        v[*index].keyUnconfirmed = keyUnconfirmed;
    });
    // The journal is given the row after the change, so that it sees the failed status and not the
    // one before.
    journalStatusChange(messages_.get()[*index]);
    refreshPendingOutgoingCount();
}

// The fields carry no names, so they must be read in exactly this order. Absence is written as 0:
// parent 0 with burn 30 gives a draft that answers no message and has a burn value of 30. A
// payload the reader rejects gives no draft instead of an exception.
std::optional<SendDraft> ConversationStore::decodeOptimisticPayload(ByteView payload) {
    try {
        BinlogReader r(payload);
        std::string clientMsgID = r.readString();
        const std::int64_t conversationID = r.readVarint();
        std::string text = r.readString();
        const std::int64_t parent = r.readVarint();
        const std::int64_t burn = r.readVarint();
        return SendDraft(std::move(clientMsgID), conversationID, std::move(text),
                         parent == 0 ? std::nullopt : std::optional<std::int64_t>(parent),
                         burn == 0 ? std::nullopt : std::optional<std::int64_t>(burn));
    } catch (const BinlogError&) {
        return std::nullopt;
    }
}

std::optional<std::string> ConversationStore::previewFor(std::int64_t messageID, std::int64_t conversationID) const {
    return replyPreview(messageID, conversationID);
}

} // namespace zuno

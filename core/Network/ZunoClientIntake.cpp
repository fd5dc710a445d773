#include <algorithm>
#include <chrono>
#include <map>
#include <span>
#include <variant>

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/Auth/AuthClient.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/FieldPayloadCodec.hpp"
#include "core/Binlog/ObjectUpdateEnvelope.hpp"
#include "core/Binlog/SQLiteObjectStore.hpp"
#include "core/Generated/GeneratedTypes.hpp"
#include "core/Messaging/EventBroadcaster.hpp"
#include "core/Messaging/MessageReconciler.hpp"
#include "core/Network/Api/RepairCodec.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Storage/ArrivedMessage.hpp"
#include "core/Storage/MessageLedger.hpp"
#include "core/Storage/NamedMessageFields.hpp"
#include "core/Storage/DatabaseError.hpp"
#include "core/Sync/DecodedObjectFields.hpp"
#include "core/Sync/FetchedServerSchema.hpp"
#include "core/Sync/ObjectUpdatePipeline.hpp"
#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

namespace {

constexpr std::uint64_t messageType = 20;
constexpr std::uint64_t conversationType = 21;
constexpr std::uint64_t conversationSummaryType = 23;
constexpr std::uint64_t conversationEventType = 24;
constexpr std::int32_t readEventType = 4;
constexpr std::int32_t diffLimit = 200;

// Message fields.
constexpr std::uint16_t fConversationID = 2;
constexpr std::uint16_t fSenderID = 3;
constexpr std::uint16_t fSeq = 4;
constexpr std::uint16_t fMsgType = 5;
constexpr std::uint16_t fPayload = 6;
constexpr std::uint16_t fNonce = 7;
constexpr std::uint16_t fSentAt = 8;
constexpr std::uint16_t fRecalled = 10;
constexpr std::uint16_t fParentMessageID = 13;
constexpr std::uint16_t fEditedAt = 14;
// Conversation fields.
constexpr std::uint16_t fConversationPeer = 3;
constexpr std::uint16_t fConversationGroup = 4;
constexpr std::uint16_t fLastMessageSeq = 13;
// Conversation summary fields (one member's row of a conversation).
constexpr std::uint16_t fSummaryConversationID = 2;
constexpr std::uint16_t fSummaryPeer = 5;
constexpr std::uint16_t fSummaryGroup = 6;
// Conversation event fields.
constexpr std::uint16_t fEventConversationID = 2;
constexpr std::uint16_t fEventType = 4;
constexpr std::uint16_t fEventMessageID = 5;
constexpr std::uint16_t fEventSeq = 6;
constexpr std::uint16_t fEventAt = 7;

const std::map<std::uint64_t, TypeDescriptor>& builtInDescriptors() {
    static const std::map<std::uint64_t, TypeDescriptor> map = [] {
        std::map<std::uint64_t, TypeDescriptor> m;
        for (auto& t : ZunoRuntimeObjectUpdateRegistry::schema().types) m.emplace(t.typeID, t);
        return m;
    }();
    return map;
}

Date dateFromMilliseconds(std::optional<std::int64_t> ms) { return Date::fromMilliseconds(ms.value_or(0)); }

// A position the stream has reached already: the envelope is dropped without events. Its objects
// are here when a repair or a catch-up after a reconnect brought them first.
bool alreadyApplied(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ObjectUpdatePipelineError& e) {
        return e.as<ObjectUpdatePipelineError::StalePosition>() != nullptr;
    } catch (...) {
    }
    return false;
}

// A failure of the user's database, which a later write may not meet.
bool storageFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const sql::DatabaseError&) {
        return true;
    } catch (...) {
    }
    return false;
}

void logApplyFailure(const std::exception_ptr& error, std::size_t dataBytes, const std::string& detail = {}) {
    std::string description = "unknown";
    // The read model's own write failing (a full disk) is no fault of what the server sent.
    const char* kind = "[ObjectUpdate][protocol_error]";
    try {
        std::rethrow_exception(error);
    } catch (const sql::DatabaseError& e) {
        description = escapeForLog(e.what());
        kind = "[ObjectUpdate][storage_error]";
    } catch (const std::exception& e) {
        description = escapeForLog(e.what());
    } catch (...) {
    }
    logLine(std::string(kind) + " apply failed error=" + description + " data_bytes=" + std::to_string(dataBytes) + detail);
}

// What a message block says around its body. A create names every field: one it leaves out is
// its default, as the database will keep it.
NamedMessageFields namedFields(const DecodedObjectFields& v, bool create) {
    const auto named = [&](auto value, auto otherwise) { return create ? decltype(value)(value.value_or(otherwise)) : value; };
    return NamedMessageFields{.conversationId = named(v.int64(fConversationID), std::int64_t{0}),
                              .senderId = named(v.int64(fSenderID), std::int64_t{0}),
                              .msgType = named(v.int32(fMsgType), std::int32_t{0}),
                              .seq = named(v.int64(fSeq), std::int64_t{0}),
                              .parentMessageId = named(v.int64(fParentMessageID), std::int64_t{0}),
                              .recalled = named(v.boolean(fRecalled), false),
                              .body = v.has(fPayload)};
}

// The block as the database is to keep it: this body in the clear, no nonce.
void replaceBody(Bytes& fields, BitMask& mask, const TypeDescriptor& descriptor, const Bytes& body) {
    RawFieldMap replacements{{fPayload, BinlogCodec::encodeBytes(body)}, {fNonce, BinlogCodec::encodeBytes({})}};
    auto replaced = FieldPayloadCodec::replacingRawFields(fields, mask, descriptor, replacements);
    fields = std::move(replaced.payload);
    mask = std::move(replaced.mask);
}

// Ids and reason only: what the message says stays out of the log.
void logRefused(const char* what, std::int64_t messageID, std::int64_t conversationID, const char* reason) {
    logLine(std::string("[MessageTrust] ") + what + " refused message=" + std::to_string(messageID) +
            " conversation=" + std::to_string(conversationID) + " reason=" + reason);
}

} // namespace

// --- events ---

// A client built without a reconciler has no events to give.
BinlogEventStream ZunoClient::events() const {
    return reconciler_ ? reconciler_->events() : BinlogEventStream::ended();
}

// --- intake queue ---

Task<void> ZunoClient::applyObjectUpdateFrame(const Bytes& data) {
    intakeQueue_.push_back(data);
    if (intakeRunning_) co_return;
    intakeRunning_ = true;
    spawnDetached(co_await asio::this_coro::executor, drainObjectUpdates(), "[ObjectUpdate]");
}

Task<void> ZunoClient::drainObjectUpdates() {
    auto self = shared_from_this();
    const IntakeGroupLimits limits = objectUpdatePipeline_->groupLimits();
    while (!intakeQueue_.empty() || !keepAgain_.empty()) {
        std::vector<ObjectUpdateEnvelope> group;
        std::vector<std::size_t> dataBytes;
        if (!keepAgain_.empty()) {
            // Written again in the order they came; their messages are on show already.
            for (auto& unkept : std::exchange(keepAgain_, {})) {
                group.push_back(*unkept.envelope);
                dataBytes.push_back(unkept.dataBytes);
            }
            if (readLoopTask_) co_await takeInGroup(group, dataBytes);
            continue;
        }
        const auto opened = std::chrono::steady_clock::now();
        std::vector<ArrivedMessage> arrived;
        while (!intakeQueue_.empty() && group.size() < std::max<std::size_t>(limits.maxEnvelopes, 1) &&
               (group.empty() || std::chrono::steady_clock::now() - opened < limits.maxOpen)) {
            if (!readLoopTask_) {
                // Closed: what is still queued is fetched again through the positions next time.
                intakeQueue_.clear();
                break;
            }
            Bytes data = std::move(intakeQueue_.front());
            intakeQueue_.pop_front();
            std::vector<ArrivedMessage> opening;
            try {
                auto envelope = ObjectUpdateEnvelope::decode(data);
                const bool showFirst = arrivedMessages_ && continuesItsStream(envelope, group);
                group.push_back(co_await decryptedEnvelopeForLocalProjection(std::move(envelope), showFirst ? &opening : nullptr));
                dataBytes.push_back(data.size());
            } catch (...) {
                logApplyFailure(std::current_exception(), data.size());
                continue;
            }
            arrived.insert(arrived.end(), std::make_move_iterator(opening.begin()), std::make_move_iterator(opening.end()));
        }
        // The group's new messages are shown before they are written, in one change, and the
        // write confirms them. The redraw runs first: a change reaches its observers in one turn
        // of the executor, and the redraw they ask for in the next (were it to take more, the
        // write would only go first).
        if (!arrived.empty()) {
            try {
                arrivedMessages_(std::move(arrived));
            } catch (const std::exception& e) {
                logLine("[ObjectUpdate] showing arrived messages failed: " + escapeForLog(e.what()));
            }
            for (int turn = 0; turn < 2; ++turn) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        }
        // The ledger's notes of the bodies go before the messages themselves.
        if (ledger_) ledger_->writeNotes();
        co_await takeInGroup(group, dataBytes);
        // Written, or given up: the next group is judged against the database.
        if (ledger_) ledger_->forgetTakenIn();
    }
    intakeRunning_ = false;
}

Task<void> ZunoClient::takeInGroup(const std::vector<ObjectUpdateEnvelope>& group, const std::vector<std::size_t>& dataBytes) {
    auto self = shared_from_this();
    std::size_t next = 0;
    while (next < group.size()) {
        const auto outcomes = objectUpdatePipeline_->applyGroup(std::span(group).subspan(next));
        for (std::size_t k = 0; k < outcomes.size(); ++k) {
            const std::size_t i = next + k;
            try {
                if (!outcomes[k]) co_await synthesizeEvents(group[i]);
                else if (storageFailure(outcomes[k])) keepLater(group[i], dataBytes[i], outcomes[k]);
                else if (alreadyApplied(outcomes[k])) noteHeldPosition(group[i]);
                else co_await repairObjectUpdate(group[i], outcomes[k]);
            } catch (const sql::DatabaseError&) {
                // A repair that could not write what it fetched: the envelope is tried again whole.
                keepLater(group[i], dataBytes[i], std::current_exception());
            } catch (...) {
                logApplyFailure(std::current_exception(), dataBytes[i]);
            }
        }
        if (outcomes.empty()) break;
        next += outcomes.size();
    }
}

bool ZunoClient::continuesItsStream(const ObjectUpdateEnvelope& envelope, const std::vector<ObjectUpdateEnvelope>& group) const {
    std::uint64_t through = 0;
    try {
        through = objectUpdatePipeline_->position(envelope.domainID, envelope.streamID);
    } catch (const std::exception&) {
        return false;
    }
    const auto taken = [&](const ObjectUpdateEnvelope& other) {
        if (other.domainID == envelope.domainID && other.streamID == envelope.streamID)
            through = std::max(through, other.position);
    };
    for (const auto& unkept : unkept_) taken(*unkept.envelope);
    for (const auto& unkept : keepAgain_) taken(*unkept.envelope);
    for (const auto& other : group) taken(other);
    return envelope.position == through + 1;
}

void ZunoClient::keepLater(const ObjectUpdateEnvelope& envelope, std::size_t dataBytes, const std::exception_ptr& error) {
    // Ids only: what the messages say stays out of the log.
    std::string messages;
    for (const auto& block : envelope.batch.blocks)
        if (const auto* c = std::get_if<CreateBlock>(&block.value); c && c->typeID == messageType)
            messages += (messages.empty() ? "" : ",") + std::to_string(c->objectID);
    const bool retrying = executor_ && readLoopTask_;
    const auto delayMs = std::chrono::duration_cast<std::chrono::milliseconds>(timing_.keepRetryDelay).count();
    logApplyFailure(error, dataBytes,
                    " domain=" + std::to_string(envelope.domainID) + " stream=" + std::to_string(envelope.streamID) +
                        " position=" + std::to_string(envelope.position) + " messages=" + (messages.empty() ? "none" : messages) +
                        (retrying ? " retry_in_ms=" + std::to_string(delayMs) : std::string(" retry=after_reconnect")));
    if (!retrying) return;
    unkept_.push_back({std::make_shared<const ObjectUpdateEnvelope>(envelope), dataBytes});
    if (keepRetryTimer_) return;
    keepRetryTimer_ = std::make_shared<asio::steady_timer>(*executor_, timing_.keepRetryDelay);
    spawnDetached(*executor_, retryKeeping(weak_from_this(), keepRetryTimer_), "[ObjectUpdate]");
}

Task<void> ZunoClient::retryKeeping(std::weak_ptr<ZunoClient> weak, std::shared_ptr<asio::steady_timer> timer) {
    boost::system::error_code ec;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    auto self = weak.lock();
    if (!self || self->keepRetryTimer_ != timer) co_return;
    self->keepRetryTimer_.reset();
    auto due = std::exchange(self->unkept_, {});
    // Closed meanwhile: the positions were not moved, so the next catch-up brings them.
    if (!self->readLoopTask_) co_return;
    for (auto& unkept : due) self->keepAgain_.push_back(std::move(unkept));
    if (self->intakeRunning_) co_return;
    self->intakeRunning_ = true;
    co_await self->drainObjectUpdates();
}

// --- intake of one pushed update ---

bool ZunoClient::errorRequiresSchemaRefresh(const std::exception& error) {
    const auto* e = dynamic_cast<const ObjectUpdatePipelineError*>(&error);
    return e && (e->as<ObjectUpdatePipelineError::UnknownDomain>() || e->as<ObjectUpdatePipelineError::UnknownType>());
}

Task<void> ZunoClient::applyAndSynthesize(const ObjectUpdateEnvelope& envelope) {
    try {
        objectUpdatePipeline_->apply(envelope);
    } catch (const ObjectUpdatePipelineError&) {
        if (!alreadyApplied(std::current_exception())) throw;
        noteHeldPosition(envelope);
        co_return;
    }
    co_await synthesizeEvents(envelope);
}

void ZunoClient::noteHeldPosition(const ObjectUpdateEnvelope& envelope) const {
    // A repeat of what was taken in (a catch-up racing a push) creates what is here already, and
    // is dropped without a word. Anything else means the server handed the position out twice.
    std::string others;
    for (const auto& block : envelope.batch.blocks) {
        const auto* c = std::get_if<CreateBlock>(&block.value);
        if (!c) continue;
        bool held = false;
        try {
            if (auto stored = objectUpdatePipeline_->object(c->objectID, c->typeID)) {
                held = true;
                // A message is the same one only in the same place of the same conversation, sent
                // at the same time (an edit or a recall changes neither).
                if (auto descriptor = intakeDescriptor(c->typeID); descriptor && c->typeID == messageType) {
                    const auto sent = decodeObjectFields(c->fields, c->presentMask, *descriptor);
                    const auto kept = decodeObjectFields(stored->fields, stored->presentMask, *descriptor);
                    for (const auto field : {fConversationID, fSeq, fSentAt})
                        held = held && sent.int64(field) == kept.int64(field);
                }
            }
        } catch (const std::exception&) {
            held = true; // what cannot be compared is not called another object
        }
        if (!held) others += (others.empty() ? "" : ",") + std::to_string(c->typeID) + ":" + std::to_string(c->objectID);
    }
    if (others.empty()) return;
    logLine("[ObjectUpdate] position already held with other objects domain=" + std::to_string(envelope.domainID) +
            " stream=" + std::to_string(envelope.streamID) + " position=" + std::to_string(envelope.position) +
            " objects=" + others);
}

Task<void> ZunoClient::repairObjectUpdate(const ObjectUpdateEnvelope& projected, std::exception_ptr error) {
    auto self = shared_from_this();
    enum class Repair { schema, gap } repair = Repair::schema;
    std::uint64_t expected = 0;
    try {
        std::rethrow_exception(error);
    } catch (const ObjectUpdatePipelineError& e) {
        if (const auto* gap = e.as<ObjectUpdatePipelineError::GapDetected>()) {
            repair = Repair::gap;
            expected = gap->expected;
        } else if (!errorRequiresSchemaRefresh(e)) {
            throw;
        }
    }

    if (repair == Repair::schema) {
        auto fetched = co_await fetchCurrentSchema();
        objectUpdatePipeline_->load(fetched.schema);
        logLine("[ObjectUpdate][schema] loaded hash=" + escapeForLog(fetched.hash) +
                " blob_bytes=" + std::to_string(fetched.blob.size()));
        co_await applyAndSynthesize(projected);
        co_return;
    }

    const std::uint64_t after = expected == 0 ? 0 : expected - 1;
    auto frames = co_await fetchObjectUpdateDiff(projected.domainID, projected.streamID, after, diffLimit);
    for (const auto& frame : frames) {
        auto fetched = co_await decryptedEnvelopeForLocalProjection(ObjectUpdateEnvelope::decode(frame));
        co_await applyAndSynthesize(fetched);
    }
    co_await applyAndSynthesize(projected);
}

std::optional<TypeDescriptor> ZunoClient::intakeDescriptor(std::uint64_t typeID) const {
    const auto& builtIn = builtInDescriptors();
    auto it = builtIn.find(typeID);
    if (it == builtIn.end()) return std::nullopt;
    if (objectUpdatePipeline_)
        if (auto loaded = objectUpdatePipeline_->descriptor(typeID)) return loaded;
    return it->second;
}

// --- decryption for local projection ---

Task<void> ZunoClient::registerPushedConversations(const ObjectUpdateBatch& batch) {
    // A chat made after start-up first arrives here; its key can be had only once the provider
    // knows its peer or group, so that is told before any body of the batch is opened.
    for (const auto& block : batch.blocks) {
        std::uint64_t typeID = 0;
        std::int64_t objectID = 0;
        const Bytes* fields = nullptr;
        const BitMask* mask = nullptr;
        if (const auto* c = std::get_if<CreateBlock>(&block.value)) {
            typeID = c->typeID;
            objectID = c->objectID;
            fields = &c->fields;
            mask = &c->presentMask;
        } else if (const auto* u = std::get_if<UpdateBlock>(&block.value)) {
            typeID = u->typeID;
            objectID = u->objectID;
            fields = &u->fields;
            mask = &u->updateMask;
        } else {
            continue;
        }
        if (typeID != conversationType && typeID != conversationSummaryType) continue;
        auto descriptor = intakeDescriptor(typeID);
        if (!descriptor) continue;
        auto values = decodeObjectFields(*fields, *mask, *descriptor);
        const bool summary = typeID == conversationSummaryType;
        const std::int64_t conversation = summary ? values.int64(fSummaryConversationID).value_or(0) : objectID;
        const auto peer = values.int64(summary ? fSummaryPeer : fConversationPeer);
        const auto group = values.int64(summary ? fSummaryGroup : fConversationGroup);
        if (conversation <= 0 || (peer.value_or(0) <= 0 && group.value_or(0) <= 0)) continue;
        co_await registerConversationWithE2E(conversation, peer, group);
    }
}

Task<ObjectUpdateEnvelope> ZunoClient::decryptedEnvelopeForLocalProjection(ObjectUpdateEnvelope envelope,
                                                                           std::vector<ArrivedMessage>* arrived) {
    auto self = shared_from_this();
    // A position the stream has passed is dropped unwritten: nothing of it is judged or noted.
    try {
        if (objectUpdatePipeline_ && envelope.position <= objectUpdatePipeline_->position(envelope.domainID, envelope.streamID))
            co_return envelope;
    } catch (const std::exception&) {
    }
    co_await registerPushedConversations(envelope.batch);

    auto& blocks = envelope.batch.blocks;
    for (auto block = blocks.begin(); block != blocks.end();) {
        bool kept = true;
        if (auto* c = std::get_if<CreateBlock>(&block->value); c && c->typeID == messageType) {
            if (auto descriptor = intakeDescriptor(c->typeID)) {
                std::optional<DBMessageTrust> trust;
                kept = co_await admittedCreate(*c, *descriptor, trust);
                // The row as the database will hold it; one that does not decode is left to the
                // write, which refuses it.
                std::optional<DBMessage> row;
                if (kept) {
                    try {
                        row = SQLiteObjectStore::messageRow(c->objectID, c->fields, c->presentMask, *descriptor);
                    } catch (const std::exception&) {
                    }
                }
                if (row && ledger_) ledger_->noteTakenIn(*row);
                if (row && arrived && trust) arrived->push_back({std::move(*row), *trust});
            }
        } else if (auto* u = std::get_if<UpdateBlock>(&block->value); u && u->typeID == messageType) {
            if (auto descriptor = intakeDescriptor(u->typeID)) kept = co_await admittedUpdate(*u, *descriptor);
        }
        block = kept ? std::next(block) : blocks.erase(block);
    }
    // Nothing is shown before this envelope is kept: its notes need not wait.
    if (!arrived && ledger_) ledger_->writeNotes();
    co_return envelope;
}

Task<bool> ZunoClient::admittedCreate(CreateBlock& block, const TypeDescriptor& descriptor, std::optional<DBMessageTrust>& trust) {
    auto self = shared_from_this();
    const auto values = decodeObjectFields(block.fields, block.presentMask, descriptor);
    const std::int64_t conversation = values.int64(fConversationID).value_or(0);
    // A recall empties the body whatever it carries: it is neither opened nor noted.
    const bool recalled = values.boolean(fRecalled).value_or(false);
    OpenedBody opened;
    if (!recalled) {
        Bytes payload = values.bytes(fPayload).value_or(Bytes{});
        Bytes nonce = values.bytes(fNonce).value_or(Bytes{});
        opened = co_await openBody(conversation, std::move(payload), std::move(nonce));
    }
    if (ledger_) {
        if (auto stored = ledger_->storedMessage(block.objectID)) {
            // The id of a message held already: the block is that message again, its recall, or
            // an edit of it judged as one; never another message written over it.
            const bool newBody = !recalled && opened.bytes != stored->payload;
            const char* reason = MessageLedger::refusedFields(*stored, namedFields(values, true));
            if (!reason && newBody) reason = ledger_->refusedBody(*stored, opened);
            if (reason) {
                logRefused("create", block.objectID, stored->conversationId, reason);
                co_return false;
            }
            trust = recalled || newBody ? ledger_->trustOf(block.objectID) : ledger_->noteReceivedBody(conversation, block.objectID, opened);
        } else {
            trust = ledger_->noteReceivedBody(conversation, block.objectID, opened, recalled);
        }
    }
    if (recalled) replaceBody(block.fields, block.presentMask, descriptor, {});
    else if (opened.seal == OpenedBody::Seal::opened) replaceBody(block.fields, block.presentMask, descriptor, opened.bytes);
    co_return true;
}

Task<bool> ZunoClient::admittedUpdate(UpdateBlock& block, const TypeDescriptor& descriptor) {
    auto self = shared_from_this();
    const auto values = decodeObjectFields(block.fields, block.updateMask, descriptor);
    const auto named = namedFields(values, false);
    const bool recall = named.recalled.value_or(false);
    const bool edit = named.body && !recall;
    const char* what = edit ? "edit" : "update";
    Bytes payload = values.bytes(fPayload).value_or(Bytes{});
    Bytes nonce = values.bytes(fNonce).value_or(Bytes{});
    if (!ledger_) {
        // Nothing stored to hold it against: an edit opens under the conversation it names.
        if (recall) replaceBody(block.fields, block.updateMask, descriptor, {});
        if (!edit) co_return true;
        OpenedBody opened = co_await openBody(named.conversationId.value_or(0), std::move(payload), std::move(nonce));
        if (opened.seal == OpenedBody::Seal::opened) replaceBody(block.fields, block.updateMask, descriptor, opened.bytes);
        co_return true;
    }
    auto stored = ledger_->storedMessage(block.objectID);
    if (!stored) {
        // A recall of a message this device never held hides nothing it shows; anything else
        // would make a message out of an update.
        if (recall) {
            replaceBody(block.fields, block.updateMask, descriptor, {});
            co_return true;
        }
        logRefused(what, block.objectID, named.conversationId.value_or(0), "unknown");
        co_return false;
    }
    if (const char* reason = MessageLedger::refusedFields(*stored, named)) {
        logRefused(what, block.objectID, stored->conversationId, reason);
        co_return false;
    }
    if (recall) {
        replaceBody(block.fields, block.updateMask, descriptor, {});
        stored->recalled = true;
        stored->payload.clear();
    } else if (edit) {
        // Opened with the key of the message's own conversation, never with another one's.
        OpenedBody opened = co_await openBody(stored->conversationId, std::move(payload), std::move(nonce));
        if (const char* reason = ledger_->refusedBody(*stored, opened)) {
            logRefused(what, block.objectID, stored->conversationId, reason);
            co_return false;
        }
        if (opened.seal == OpenedBody::Seal::opened) replaceBody(block.fields, block.updateMask, descriptor, opened.bytes);
        stored->payload = std::move(opened.bytes);
    }
    // Later blocks of this intake are judged against the message as this one leaves it.
    ledger_->noteTakenIn(std::move(*stored));
    co_return true;
}

// --- event synthesis ---

Task<void> ZunoClient::synthesizeEvents(const ObjectUpdateEnvelope& envelope) {
    auto self = shared_from_this();
    std::optional<std::int64_t> batchConversation;
    std::int64_t batchSeq = 0;
    for (const auto& block : envelope.batch.blocks) {
        const auto* u = std::get_if<UpdateBlock>(&block.value);
        if (!u || u->typeID != conversationType) continue;
        auto descriptor = intakeDescriptor(u->typeID);
        if (!descriptor) continue;
        auto values = decodeObjectFields(u->fields, u->updateMask, *descriptor);
        batchConversation = u->objectID;
        if (auto seq = values.int64(fLastMessageSeq)) batchSeq = *seq;
    }
    const std::string batchTopic = BinlogEvent::topicFor(batchConversation.value_or(0));

    std::vector<ServerPushFrame> frames;
    for (const auto& block : envelope.batch.blocks) {
        if (const auto* c = std::get_if<CreateBlock>(&block.value)) {
            auto descriptor = intakeDescriptor(c->typeID);
            if (!descriptor) continue;
            auto values = decodeObjectFields(c->fields, c->presentMask, *descriptor);
            if (c->typeID == messageType) {
                // The body was opened (or found not to open) when the envelope was prepared for
                // projection: it is passed on as stored, never opened a second time.
                const std::int64_t conversation = values.int64(fConversationID).value_or(0);
                Bytes payload = values.bytes(fPayload).value_or(Bytes{});
                frames.push_back(ServerPushFrame{BinlogEvent::topicFor(conversation), BinlogFrameType::messageSent,
                                                 std::move(payload), values.int64(fSeq).value_or(0),
                                                 dateFromMilliseconds(values.int64(fSentAt)), c->objectID,
                                                 std::nullopt});
            } else if (c->typeID == conversationEventType && values.int32(fEventType).value_or(0) == readEventType) {
                frames.push_back(ServerPushFrame{BinlogEvent::topicFor(values.int64(fEventConversationID).value_or(0)),
                                                 BinlogFrameType::messageRead, c->fields,
                                                 values.int64(fEventSeq).value_or(0),
                                                 dateFromMilliseconds(values.int64(fEventAt)),
                                                 values.int64(fEventMessageID), std::nullopt});
            }
        } else if (const auto* u = std::get_if<UpdateBlock>(&block.value)) {
            auto descriptor = intakeDescriptor(u->typeID);
            if (!descriptor) continue;
            auto values = decodeObjectFields(u->fields, u->updateMask, *descriptor);
            if (u->typeID != messageType) continue;
            // A recall or edit without a payload field carries an empty payload rather than the
            // block's raw field bytes, which no reader could tell apart from a body. A recall that
            // does carry one passes the block's whole field bytes on.
            const auto body = values.bytes(fPayload);
            if (values.boolean(fRecalled).value_or(false)) {
                frames.push_back(ServerPushFrame{batchTopic, BinlogFrameType::messageRecalled, body ? u->fields : Bytes{},
                                                 batchSeq, Date::now(), u->objectID, std::nullopt});
            } else if (body || values.has(fEditedAt)) {
                frames.push_back(ServerPushFrame{batchTopic, BinlogFrameType::messageEdited, body.value_or(Bytes{}),
                                                 batchSeq, Date::now(), u->objectID, std::nullopt});
            }
        }
    }
    if (!reconciler_) co_return;
    for (auto& frame : frames) co_await reconciler_->apply(std::move(frame));
}

// --- schema and diff fetch ---

Task<ResponseEnvelope> ZunoClient::sendRepairRPC(std::string route, std::string action, Bytes data) {
    auto self = shared_from_this();
    ResponseEnvelope response;
    if (authClient_) {
        response = co_await authClient_->dispatchRPC(std::move(route), std::move(action), std::move(data));
    } else {
        RequestEnvelope request{nextRPCID(), std::move(route), std::move(action), std::move(data)};
        response = co_await call(std::move(request));
    }
    checkServerStatus(response);
    co_return response;
}

Task<FetchedServerSchema> ZunoClient::fetchCurrentSchema() {
    auto self = shared_from_this();
    std::string route = "system";
    std::string action = "schema";
    auto response = co_await sendRepairRPC(std::move(route), std::move(action), Bytes());
    auto reply = api::decodeSchemaReply(response.data);
    FetchedServerSchema fetched;
    fetched.hash = std::move(reply.hash);
    fetched.blob = std::move(reply.blob);
    fetched.schema = BinlogSchema::decodeServerSchema(fetched.blob, fetched.hash);
    fetchedSchemaHashes_.push_back(fetched.hash);
    co_return fetched;
}

Task<std::vector<Bytes>> ZunoClient::fetchObjectUpdateDiff(std::uint32_t domainID, std::int64_t streamID,
                                                          std::uint64_t afterPosition, std::int32_t limit) {
    auto self = shared_from_this();
    std::string route = domainID == 2 ? "friend" : "conv";
    Bytes payload = api::encodeDiffReq(route, domainID, streamID, afterPosition, limit);
    std::string action = "diff";
    auto response = co_await sendRepairRPC(route, std::move(action), std::move(payload));
    co_return api::decodeDiffReply(response.data);
}

} // namespace zuno

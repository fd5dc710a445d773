// Conversation list, direct conversations, history pulls, payload opening and read marks.
#include <utility>

#include "core/Crypto/E2ECrypto.hpp"
#include "core/Crypto/E2EKeyProvider.hpp"
#include "core/Crypto/PeerKeyUnconfirmed.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Messaging/MessageSeal.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/Api/MessageCodec.hpp"
#include "core/Network/Api/TypedCall.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Storage/MessageLedger.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Sleep.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

// Fetches the conversation list, opens and seals bodies per conversation and reports read marks.
// Each listed conversation is registered with the key provider, which lets sessionKeyOf fall back
// on the list for a chat it does not know; sealingKeyOf and holdsSessionKey build on that lookup,
// while openBody asks the provider directly. openBody also notes in the ledger which chats have
// had a key, and that note later makes sealingKeyOf refuse a send when the key is missing. Read
// marks gather in a map that flushMarkRead empties after a delay.
Task<std::vector<ConvSummary>> ZunoClient::listConversations() {
    auto response = co_await api::typedCall(*this, "conv", "list", Bytes(), "conv.list");
    auto list = api::decodeConvListResp(response.data);
    co_await registerConversationsWithE2E(list);
    co_return list;
}

// Registrations run one after another; one that throws ends the loop and fails listConversations
// too, leaving the conversations after it unregistered.
Task<void> ZunoClient::registerConversationsWithE2E(const std::vector<ConvSummary>& conversations) {
    if (!e2eKeyProvider_) co_return;
    for (const auto& c : conversations) {
        if (c.isGroup) {
            co_await registerConversationWithE2E(c.conversationID, std::nullopt, c.groupID);
        } else {
            // A peer ID of 0 is passed on as it is, because a peer that is present but not
            // positive is what marks a direct chat as peerless.
            co_await registerConversationWithE2E(c.conversationID, c.peerUserID, std::nullopt);
        }
    }
}

Task<void> ZunoClient::registerConversationWithE2E(std::int64_t conversationID, std::optional<std::int64_t> peerUserID,
                                                   std::optional<std::int64_t> groupID) {
    if (!e2eKeyProvider_) co_return;
    if (conversationID > 0) e2eRegistered_.insert(conversationID);
    // With peer 42 the chat leaves peerlessDirect_; with peer 0 and no group it enters, and
    // sealingKeyOf then refuses to send there. With neither value given, the set stays as it was.
    if (groupID.value_or(0) > 0 || peerUserID.value_or(0) > 0) peerlessDirect_.erase(conversationID);
    else if (peerUserID) peerlessDirect_.insert(conversationID);
    // The sets are updated before this suspension, so a coroutine running meanwhile already sees
    // the new state.
    co_await e2eKeyProvider_->registerConversation(conversationID, peerUserID, groupID);
}

Task<std::optional<Bytes>> ZunoClient::sessionKeyOf(std::int64_t conversationID) {
    // Holds the client alive across the suspensions below, since members are used after them.
    auto self = shared_from_this();
    if (!e2eKeyProvider_) co_return std::nullopt;
    auto key = co_await e2eKeyProvider_->sessionKey(conversationID);
    // A chat this client has not heard of yet (made elsewhere after the list was read, its push
    // not yet taken in) is looked up in the server's list once; the list registers it.
    if (key || conversationID <= 0 || e2eRegistered_.contains(conversationID) ||
        !e2eListAsked_.insert(conversationID).second)
        co_return key;
    // The ID entered e2eListAsked_ before this call, so another lookup of the same chat, even one
    // running meanwhile, does not ask for the list again.
    try {
        (void)co_await listConversations();
    } catch (const std::exception&) {
        // A failed list reads as no key instead of an error, which leaves sealingKeyOf to decide
        // from the ledger whether the text may go out.
        co_return std::nullopt;
    }
    co_return co_await e2eKeyProvider_->sessionKey(conversationID);
}

// Has three outcomes: a key to seal with, nullopt when the chat may be written to unsealed, or
// PeerKeyUnconfirmed when it may not. Callers must not treat the exception as a missing key.
Task<std::optional<Bytes>> ZunoClient::sealingKeyOf(std::int64_t conversationID) {
    auto self = shared_from_this();
    auto key = co_await sessionKeyOf(conversationID);
    if (key) co_return key;
    const char* reason = nullptr;
    if (ledger_ && ledger_->sealedConversation(conversationID)) reason = "sealed_before";
    else if (peerlessDirect_.contains(conversationID)) reason = "no_peer";
    if (!reason) co_return std::nullopt;
    logLine("[ZunoClient] unsealed send refused conv=" + std::to_string(conversationID) + " reason=" + reason);
    throw PeerKeyUnconfirmed(conversationID, 0);
}

Task<bool> ZunoClient::holdsSessionKey(std::int64_t conversationID) {
    try {
        if ((co_await sessionKeyOf(conversationID)).has_value()) co_return true;
    } catch (const PeerKeyUnconfirmed&) {
        // Its texts go out sealed or not at all: the chat is still a sealed one.
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
    // A chat sealed before stays one while its key cannot be had: nothing leaves it unsealed.
    co_return ledger_ && ledger_->sealedConversation(conversationID);
}

Task<std::int64_t> ZunoClient::createDirectConversation(std::int64_t peerUserID) {
    auto response = co_await api::typedCall(*this, "conv", "create_dm", api::encodeCreateDmReq(peerUserID),
                                            "conv.create_dm");
    const std::int64_t conversationID = api::decodeCreateDmResp(response.data);
    // Registering at once with the known peer spares sessionKeyOf a trip to the server's list for
    // the new chat.
    co_await registerConversationWithE2E(conversationID, peerUserID, std::nullopt);
    co_return conversationID;
}

Bytes ZunoClient::encodePullHistoryReq(std::int64_t conversationID, std::int64_t beforeSeq, std::int32_t limit) {
    return api::encodePullHistoryReq(conversationID, beforeSeq, limit);
}

std::vector<PulledMessage> ZunoClient::decodePullHistoryResp(ByteView data) { return api::decodePullHistoryResp(data); }

Task<std::vector<PulledMessage>> ZunoClient::pullHistory(std::int64_t conversationID, std::int64_t beforeSeq,
                                                         std::int32_t limit) {
    auto response = co_await api::typedCall(*this, "im", "pull_history",
                                            api::encodePullHistoryReq(conversationID, beforeSeq, limit),
                                            "im.pull_history");
    co_return api::decodePullHistoryResp(response.data);
}

Task<std::vector<PulledMessage>> ZunoClient::pullAround(std::int64_t messageID, std::int32_t span) {
    auto response = co_await api::typedCall(*this, "im", "pull_around", api::encodePullAroundReq(messageID, span),
                                            "im.pull_around");
    // The answer is read with the same decoder as im.pull_history, so both calls depend on one
    // response layout.
    co_return api::decodePullHistoryResp(response.data);
}

// Drops the seal state, so a caller cannot tell an opened body from one kept as it came; use
// openBody where that matters.
Task<Bytes> ZunoClient::decryptedPayloadIfNeeded(std::int64_t conversationID, Bytes payload, Bytes nonce) {
    co_return (co_await openBody(conversationID, std::move(payload), std::move(nonce))).bytes;
}

// A missing provider, a failed lookup, a missing key and a failed decryption all return the
// payload as received instead of throwing; the seal field tells the cases apart.
Task<OpenedBody> ZunoClient::openBody(std::int64_t conversationID, Bytes payload, Bytes nonce) {
    auto self = shared_from_this();
    // Peers without keys must stay readable, so a body that does not open is kept as it came;
    // one line says so, without the body. Where a key is held, or was held before, it is told
    // apart: nothing the server writes there passes for sealed.
    auto keptAsSent = [&](const char* reason, bool keyed) {
        // The size is logged before the payload is moved out below. That move also means
        // keptAsSent may run only once per call.
        logLine("[ZunoClient] received payload kept unopened conv=" + std::to_string(conversationID) +
                " payload_bytes=" + std::to_string(payload.size()) + " reason=" + reason);
        const bool sealedBefore = keyed || (ledger_ && ledger_->sealedConversation(conversationID));
        return OpenedBody{.bytes = std::move(payload), .seal = sealedBefore ? OpenedBody::Seal::notOpened : OpenedBody::Seal::noKey};
    };
    if (!e2eKeyProvider_) co_return keptAsSent("no key provider", false);
    std::optional<Bytes> key;
    try {
        // The intake has told the provider of the conversations a push describes.
        key = co_await e2eKeyProvider_->sessionKey(conversationID);
    } catch (const std::exception&) {
        co_return keptAsSent("key lookup failed", false);
    }
    if (!key) co_return keptAsSent("no session key", false);
    // Noted before decrypting: holding a key is enough to count the chat as sealed, even if this
    // particular body does not open.
    if (ledger_) ledger_->noteSealedConversation(conversationID);
    try {
        Bytes box = nonce;
        // The box is the nonce followed by the payload, so a 12-byte nonce and a 40-byte payload
        // give 52 bytes. Both are copied, because the digest, or keptAsSent after a failure, still
        // needs the originals.
        box.insert(box.end(), payload.begin(), payload.end());
        Bytes opened = E2ECrypto::aesGCMDecrypt(box, *key);
        co_return OpenedBody{.bytes = std::move(opened), .seal = OpenedBody::Seal::opened, .sealDigest = MessageSeal::of(nonce, payload)};
    } catch (const std::exception&) {
    }
    co_return keptAsSent("box did not open", true);
}

// Where the body could not be opened, the text is derived from the payload as it came.
Task<std::optional<std::string>> ZunoClient::decodedTextForStorage(std::int64_t conversationID, std::int32_t msgType,
                                                                   Bytes payload, Bytes nonce) {
    const Bytes opened = co_await decryptedPayloadIfNeeded(conversationID, std::move(payload), std::move(nonce));
    co_return MessageDisplayText::storageDecodedText(opened, msgType, {});
}

void ZunoClient::markRead(std::int64_t conversationID, std::int64_t upToSeq) {
    auto [it, inserted] = pendingMarkRead_.try_emplace(conversationID, 0);
    // Keeps the highest position: marks 7, 5 and 9 within one wait go out as a single request for
    // 9.
    it->second = std::max(it->second, upToSeq);
    // A flush already scheduled takes this mark along; the wait is not restarted, so steady
    // reading cannot postpone it forever.
    if (markReadTask_) return;
    markReadTask_ = true;
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame and so outlive the lambda object. The weak pointer lets the client go during
    // the wait, and its pending marks with it.
    auto task = [](std::weak_ptr<ZunoClient> weak, std::chrono::steady_clock::duration wait) -> Task<void> {
        co_await sleepFor(wait);
        if (auto self = weak.lock()) co_await self->flushMarkRead();
    };
    spawnDetached(mainExecutor(), task(weak_from_this(), markReadDebounce_), "[ZunoClient] markRead");
}

Task<void> ZunoClient::flushMarkRead() {
    // The map is taken and the flag cleared before the first suspension, so a mark arriving during
    // the sends starts a new flush instead of being stranded in the map.
    auto batch = std::exchange(pendingMarkRead_, {});
    markReadTask_ = false;
    for (const auto& [conversationID, seq] : batch) {
        RequestEnvelope request{0, "im", "mark_read", api::encodeMarkReadReq(conversationID, seq)};
        request.random = nextRPCID();
        try {
            (void)co_await call(std::move(request));
        } catch (const std::exception&) {
            // A lost mark is sent again only by a later mark of the same conversation.
        }
    }
}

} // namespace zuno

/*
 * Supplies the symmetric key of a conversation, from memory when it can, else derived from the own
 * private key and material fetched from the server. Public operations hop onto the strand, which
 * guards the peer, group and key maps. A lookup finds its path only if the conversation was
 * registered or is kept in the database as sealed for a peer. On the direct path the fetched key
 * is compared with the kept one and the listener is told before the result is cached and returned;
 * the group path only unwraps and caches.
 */
#include "app/Security/E2EKeyManager.hpp"

#include "app/Security/IdentityKeychain.hpp"
#include "app/Security/PeerKeyBook.hpp"
#include "app/Security/SafetyCode.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Crypto/PeerKeyUnconfirmed.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/ActorCall.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

// Lets the header use the main executor as a default argument without including its header.
Executor E2EKeyManager::mainExecutorOf() { return mainExecutor(); }

E2EKeyManager::E2EKeyManager(std::shared_ptr<AuthClient> authClient, std::int64_t userID, Executor executor,
                             std::shared_ptr<LocalDatabase> database, PeerKeyListener listener)
    : authClient_(std::move(authClient)),
      userID_(userID),
      strand_(asio::make_strand(executor)),
      database_(std::move(database)),
      listener_(std::move(listener)) {}

Task<void> E2EKeyManager::registerConversation(std::int64_t convID, std::optional<std::int64_t> peerUserID,
                                               std::optional<std::int64_t> groupID) {
    auto self = shared_from_this();
    // The closure is a named local because its coroutine reads the captures through the closure
    // object, which has to outlive the awaited call.
    auto record = [this, convID, peerUserID, groupID]() -> Task<void> {
        // A missing, zero or negative id leaves an earlier entry in place. A cached key is not
        // dropped here, so registering a different peer has no effect on lookups until
        // invalidateKey runs.
        if (peerUserID && *peerUserID > 0) convToPeer_[convID] = *peerUserID;
        if (groupID && *groupID > 0) convToGroup_[convID] = *groupID;
        co_return;
    };
    co_await callOnActor(strand_, record());
}

Task<std::optional<Bytes>> E2EKeyManager::sessionKey(std::int64_t convID) {
    auto self = shared_from_this();
    co_return co_await callOnActor(strand_, sessionKeyOnStrand(convID));
}

Task<void> E2EKeyManager::invalidateKey(std::int64_t convID) {
    auto self = shared_from_this();
    // Only the derived key goes; the registration stays, so the next lookup fetches the material
    // again and repeats the comparison with the kept key.
    auto forget = [this, convID]() -> Task<void> {
        cachedKeys_.erase(convID);
        co_return;
    };
    co_await callOnActor(strand_, forget());
}

Task<std::optional<Bytes>> E2EKeyManager::sessionKeyOnStrand(std::int64_t convID) {
    // A hit ends the lookup without touching the secret store, the server or the listener.
    if (auto it = cachedKeys_.find(convID); it != cachedKeys_.end()) co_return it->second;
    // A conversation known under both kinds is direct.
    const auto peer = directPeerOf(convID);
    auto myPriv = IdentityKeychain::loadPrivateKey(userID_);
    if (!myPriv) {
        // Without the own private key nothing can be derived. An empty answer would look like a
        // chat that has no key, so a peer whose key is kept gets the exception instead.
        if (peer && keepsKeyOf(*peer)) throw PeerKeyUnconfirmed(convID, *peer);
        co_return std::nullopt;
    }
    if (peer) co_return co_await deriveDMKey(convID, *peer, std::move(*myPriv));
    if (auto group = convToGroup_.find(convID); group != convToGroup_.end())
        co_return co_await deriveGroupKey(convID, group->second, std::move(*myPriv));
    co_return std::nullopt;
}

std::optional<std::int64_t> E2EKeyManager::directPeerOf(std::int64_t convID) const {
    // The database outranks the registration: a chat sealed for peer 3 and later registered with
    // peer 9 still answers 3.
    if (database_)
        if (auto sealed = database_->sealedDirectChatPeer(convID)) return sealed;
    if (auto it = convToPeer_.find(convID); it != convToPeer_.end()) return it->second;
    return std::nullopt;
}

// Without a database no key counts as kept, so failed lookups then give an empty answer and do not
// throw.
bool E2EKeyManager::keepsKeyOf(std::int64_t peerUID) const { return database_ && database_->peerKey(peerUID).has_value(); }

// Uses database_ unchecked: call it only after keepsKeyOf was true, which implies a database.
void E2EKeyManager::noteUnconfirmed(std::int64_t convID, std::int64_t peerUID) {
    try {
        // Kept before anyone is told, so the chat shows it after a restart too.
        database_->keepKeyNotice(DBKeyNotice{
            .conversationId = convID, .peerUserId = peerUID, .noticedAtMs = Date::now().milliseconds(), .unconfirmed = true});
    } catch (const std::exception&) {
        // The chat is told all the same; only a restart may forget it.
    }
    // The log line is written once until deriveDMKey succeeds for the chat, while the notice and
    // the listener call repeat on every failed lookup.
    if (unconfirmedLogged_.insert(convID).second)
        logLine("[E2EKeyManager] kept peer key unconfirmed peer=" + std::to_string(peerUID) + " conversation=" + std::to_string(convID));
    if (listener_)
        listener_(PeerKeyUse{.conversationID = convID, .peerUserID = peerUID, .safetyCode = {}, .changed = false, .unconfirmed = true});
}

Task<std::optional<Bytes>> E2EKeyManager::deriveDMKey(std::int64_t convID, std::int64_t peerUID, Bytes myPriv) {
    // The strand is free during this wait, so a second lookup of the same chat may also get here
    // and fetch for itself. An exception from the call leaves nothing cached or recorded.
    auto peerPub = co_await authClient_->getPublicKey(peerUID);
    if (!peerPub || peerPub->size() != E2ECrypto::keySize) {
        // Nothing, or nothing usable, for a peer whose key is kept: the server withholds it.
        if (!keepsKeyOf(peerUID)) co_return std::nullopt;
        noteUnconfirmed(convID, peerUID);
        throw PeerKeyUnconfirmed(convID, peerUID);
    }
    Bytes key = E2ECrypto::deriveDMSessionKey(myPriv, *peerPub);
    // Kept and compared only once the key proved usable; a failure to keep it is thrown, so no
    // key goes out unchecked.
    bool changed = false;
    if (database_)
        changed = PeerKeyBook::remember(*database_, convID, peerUID, *peerPub, Date::now().milliseconds()) ==
                  PeerKeyBook::Verdict::changed;
    if (changed) logLine("[E2EKeyManager] peer key changed peer=" + std::to_string(peerUID) + " conversation=" + std::to_string(convID));
    // A usable key ends the unconfirmed spell, so a later failure is logged anew.
    unconfirmedLogged_.erase(convID);
    if (listener_) {
        const Bytes myPub = crypto::x25519PublicKey(myPriv);
        listener_(PeerKeyUse{convID, peerUID, safetyCode::forPair(userID_, myPub, peerUID, *peerPub), changed});
    }
    // Cached last: if keeping the key or the listener throws, the chat stays uncached and the next
    // lookup goes through every step again.
    cachedKeys_[convID] = key;
    co_return key;
}

Task<std::optional<Bytes>> E2EKeyManager::deriveGroupKey(std::int64_t convID, std::int64_t groupID, Bytes myPriv) {
    auto wrapped = co_await fetchWrappedKey(groupID);
    // A missing key or one of the wrong length is not cached as a failure, so the next lookup asks
    // the server again.
    if (!wrapped || wrapped->size() != E2ECrypto::wrappedKeySize) co_return std::nullopt;
    Bytes key = E2ECrypto::eciesUnwrap(*wrapped, myPriv);
    cachedKeys_[convID] = key;
    co_return key;
}

Task<std::optional<Bytes>> E2EKeyManager::fetchWrappedKey(std::int64_t groupID) {
    auto reply = co_await authClient_->dispatchRPC("group", "get_wrapped_key", BinlogCodec::encodeInt64(groupID));
    // Empty data means there is no key for this user; the length check is left to deriveGroupKey.
    if (reply.data.empty()) co_return std::nullopt;
    co_return std::move(reply.data);
}

} // namespace zuno

#include "app/Security/E2EKeyManager.hpp"

#include "app/Security/IdentityKeychain.hpp"
#include "app/Security/PeerKeyBook.hpp"
#include "app/Security/SafetyCode.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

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
    auto record = [this, convID, peerUserID, groupID]() -> Task<void> {
        if (peerUserID && *peerUserID > 0) convToPeer_[convID] = *peerUserID;
        if (groupID && *groupID > 0) convToGroup_[convID] = *groupID;
        co_return;
    };
    co_await asio::co_spawn(strand_, std::move(record), asio::use_awaitable);
}

Task<std::optional<Bytes>> E2EKeyManager::sessionKey(std::int64_t convID) {
    auto self = shared_from_this();
    co_return co_await asio::co_spawn(strand_, sessionKeyOnStrand(convID), asio::use_awaitable);
}

Task<void> E2EKeyManager::invalidateKey(std::int64_t convID) {
    auto self = shared_from_this();
    auto forget = [this, convID]() -> Task<void> {
        cachedKeys_.erase(convID);
        co_return;
    };
    co_await asio::co_spawn(strand_, std::move(forget), asio::use_awaitable);
}

Task<std::optional<Bytes>> E2EKeyManager::sessionKeyOnStrand(std::int64_t convID) {
    if (auto it = cachedKeys_.find(convID); it != cachedKeys_.end()) co_return it->second;
    auto myPriv = IdentityKeychain::loadPrivateKey(userID_);
    if (!myPriv) co_return std::nullopt;
    // A conversation known under both kinds is direct.
    if (auto peer = convToPeer_.find(convID); peer != convToPeer_.end())
        co_return co_await deriveDMKey(convID, peer->second, std::move(*myPriv));
    if (auto group = convToGroup_.find(convID); group != convToGroup_.end())
        co_return co_await deriveGroupKey(convID, group->second, std::move(*myPriv));
    co_return std::nullopt;
}

Task<std::optional<Bytes>> E2EKeyManager::deriveDMKey(std::int64_t convID, std::int64_t peerUID, Bytes myPriv) {
    auto peerPub = co_await authClient_->getPublicKey(peerUID);
    if (!peerPub || peerPub->size() != E2ECrypto::keySize) co_return std::nullopt;
    Bytes key = E2ECrypto::deriveDMSessionKey(myPriv, *peerPub);
    // Kept and compared only once the key proved usable; a failure to keep it is thrown, so no
    // key goes out unchecked.
    bool changed = false;
    if (database_)
        changed = PeerKeyBook::remember(*database_, peerUID, *peerPub, Date::now().milliseconds()) == PeerKeyBook::Verdict::changed;
    if (changed) logLine("[E2EKeyManager] peer key changed peer=" + std::to_string(peerUID) + " conversation=" + std::to_string(convID));
    if (listener_) {
        const Bytes myPub = crypto::x25519PublicKey(myPriv);
        listener_(PeerKeyUse{convID, peerUID, safetyCode::forPair(userID_, myPub, peerUID, *peerPub), changed});
    }
    cachedKeys_[convID] = key;
    co_return key;
}

Task<std::optional<Bytes>> E2EKeyManager::deriveGroupKey(std::int64_t convID, std::int64_t groupID, Bytes myPriv) {
    auto wrapped = co_await fetchWrappedKey(groupID);
    if (!wrapped || wrapped->size() != E2ECrypto::wrappedKeySize) co_return std::nullopt;
    Bytes key = E2ECrypto::eciesUnwrap(*wrapped, myPriv);
    cachedKeys_[convID] = key;
    co_return key;
}

Task<std::optional<Bytes>> E2EKeyManager::fetchWrappedKey(std::int64_t groupID) {
    auto reply = co_await authClient_->dispatchRPC("group", "get_wrapped_key", BinlogCodec::encodeInt64(groupID));
    if (reply.data.empty()) co_return std::nullopt;
    co_return std::move(reply.data);
}

} // namespace zuno

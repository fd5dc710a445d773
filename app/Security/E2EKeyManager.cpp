#include "app/Security/E2EKeyManager.hpp"

#include "app/Security/IdentityKeychain.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno {

// Everything the actor touches; only on `strand`.
struct E2EKeyManager::State {
    std::shared_ptr<AuthClient> authClient;
    std::int64_t userID = 0;
    Strand strand;
    std::map<std::int64_t, Bytes> cachedKeys;
    std::map<std::int64_t, std::int64_t> convToPeer;
    std::map<std::int64_t, std::int64_t> convToGroup;
};

E2EKeyManager::E2EKeyManager(std::shared_ptr<AuthClient> authClient, std::int64_t userID,
                             std::optional<Executor> executor)
    : state_(std::make_shared<State>(
          State{std::move(authClient), userID, asio::make_strand(executor ? *executor : mainExecutor()), {}, {}, {}})) {}

std::int64_t E2EKeyManager::userID() const { return state_->userID; }

Task<void> E2EKeyManager::registerConversation(std::int64_t convID, std::optional<std::int64_t> peerUserID,
                                               std::optional<std::int64_t> groupID) {
    auto state = state_;
    co_await asio::co_spawn(
        state->strand,
        [state, convID, peerUserID, groupID]() -> Task<void> {
            if (peerUserID && *peerUserID > 0) state->convToPeer[convID] = *peerUserID;
            if (groupID && *groupID > 0) state->convToGroup[convID] = *groupID;
            co_return;
        },
        asio::use_awaitable);
}

Task<std::optional<Bytes>> E2EKeyManager::sessionKey(std::int64_t convID) {
    auto state = state_;
    co_return co_await asio::co_spawn(state->strand, sessionKeyOnStrand(state, convID), asio::use_awaitable);
}

Task<void> E2EKeyManager::invalidateKey(std::int64_t convID) {
    auto state = state_;
    co_await asio::co_spawn(
        state->strand,
        [state, convID]() -> Task<void> {
            state->cachedKeys.erase(convID);
            co_return;
        },
        asio::use_awaitable);
}

Task<std::optional<Bytes>> E2EKeyManager::sessionKeyOnStrand(std::shared_ptr<State> state, std::int64_t convID) {
    if (auto it = state->cachedKeys.find(convID); it != state->cachedKeys.end()) co_return it->second;
    auto myPriv = IdentityKeychain::loadPrivateKey(state->userID);
    if (!myPriv) co_return std::nullopt;
    // A conversation known under both kinds is direct.
    if (auto peer = state->convToPeer.find(convID); peer != state->convToPeer.end())
        co_return co_await deriveDMKey(state, convID, peer->second, std::move(*myPriv));
    if (auto group = state->convToGroup.find(convID); group != state->convToGroup.end())
        co_return co_await deriveGroupKey(state, convID, group->second, std::move(*myPriv));
    co_return std::nullopt;
}

Task<std::optional<Bytes>> E2EKeyManager::deriveDMKey(std::shared_ptr<State> state, std::int64_t convID,
                                                      std::int64_t peerUID, Bytes myPriv) {
    auto peerPub = co_await state->authClient->getPublicKey(peerUID);
    if (!peerPub || peerPub->size() != E2ECrypto::keySize) co_return std::nullopt;
    Bytes key = E2ECrypto::deriveDMSessionKey(myPriv, *peerPub);
    state->cachedKeys[convID] = key;
    co_return key;
}

Task<std::optional<Bytes>> E2EKeyManager::deriveGroupKey(std::shared_ptr<State> state, std::int64_t convID,
                                                         std::int64_t groupID, Bytes myPriv) {
    auto wrapped = co_await fetchWrappedKey(state, groupID);
    if (!wrapped || wrapped->size() != E2ECrypto::wrappedKeySize) co_return std::nullopt;
    Bytes key = E2ECrypto::eciesUnwrap(*wrapped, myPriv);
    state->cachedKeys[convID] = key;
    co_return key;
}

Task<std::optional<Bytes>> E2EKeyManager::fetchWrappedKey(std::shared_ptr<State> state, std::int64_t groupID) {
    auto reply = co_await state->authClient->dispatchRPC("group", "get_wrapped_key", BinlogCodec::encodeInt64(groupID));
    if (reply.data.empty()) co_return std::nullopt;
    co_return std::move(reply.data);
}

} // namespace zuno

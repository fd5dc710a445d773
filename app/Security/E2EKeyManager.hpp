#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/Security/PeerKeyUse.hpp"
#include "core/Auth/AuthClient.hpp"
#include "core/Crypto/E2EKeyProvider.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

class LocalDatabase;

// The signed-in user's conversation keys: a direct conversation's from the own identity private
// key and the peer's published public key, a group's by unwrapping the group key the server
// keeps wrapped for this user. Derived keys are cached for the manager's life (one wiring).
// With the user's database, a peer's key is kept on first use and each later one compared with
// it; every derivation of a direct key is told to the listener before the key is handed out, so
// a changed key is announced before anything is sealed with it. A direct chat whose peer's key
// is kept never goes without a key: when none can be had, the lookup throws PeerKeyUnconfirmed
// (and the listener hears of it), so nothing is sent to that peer unsealed. A chat once sealed
// for a peer stays that peer's, whatever the server's list says of it later.
// An actor: every operation runs on its strand (at once for a caller on the main thread the strand
// runs on); while a derivation awaits the server, other operations run. Owned through shared_ptr:
// a lookup keeps the manager alive until it ends, even when the wiring that made it has already
// let go.
class E2EKeyManager final : public E2EKeyProvider, public std::enable_shared_from_this<E2EKeyManager> {
public:
    using PeerKeyListener = std::function<void(const PeerKeyUse&)>;

    E2EKeyManager(std::shared_ptr<AuthClient> authClient, std::int64_t userID, Executor executor = mainExecutorOf(),
                  std::shared_ptr<LocalDatabase> database = nullptr, PeerKeyListener listener = {});

    Task<void> registerConversation(std::int64_t convID, std::optional<std::int64_t> peerUserID,
                                    std::optional<std::int64_t> groupID) override;
    Task<std::optional<Bytes>> sessionKey(std::int64_t convID) override;
    Task<void> invalidateKey(std::int64_t convID);

    std::int64_t userID() const { return userID_; }

private:
    static Executor mainExecutorOf();
    Task<std::optional<Bytes>> sessionKeyOnStrand(std::int64_t convID);
    Task<std::optional<Bytes>> deriveDMKey(std::int64_t convID, std::int64_t peerUID, Bytes myPriv);
    // The chat's peer: the one it was first sealed for, else the one it was registered with.
    std::optional<std::int64_t> directPeerOf(std::int64_t convID) const;
    bool keepsKeyOf(std::int64_t peerUID) const;
    // Keeps the chat's key notice and tells the listener; the caller throws.
    void noteUnconfirmed(std::int64_t convID, std::int64_t peerUID);
    Task<std::optional<Bytes>> deriveGroupKey(std::int64_t convID, std::int64_t groupID, Bytes myPriv);
    Task<std::optional<Bytes>> fetchWrappedKey(std::int64_t groupID);

    std::shared_ptr<AuthClient> authClient_;
    const std::int64_t userID_;
    Strand strand_;
    std::map<std::int64_t, Bytes> cachedKeys_;
    std::map<std::int64_t, std::int64_t> convToPeer_;
    std::map<std::int64_t, std::int64_t> convToGroup_;
    std::shared_ptr<LocalDatabase> database_;
    PeerKeyListener listener_;
    // Chats whose unconfirmed key was logged since their last usable one: one line each.
    std::set<std::int64_t> unconfirmedLogged_;
};

} // namespace zuno

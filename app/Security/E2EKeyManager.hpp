#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "core/Auth/AuthClient.hpp"
#include "core/Crypto/E2EKeyProvider.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// The signed-in user's conversation keys: a direct conversation's from the own identity private
// key and the peer's published public key, a group's by unwrapping the group key the server
// keeps wrapped for this user. Derived keys are cached for the manager's life (one wiring).
// An actor: every operation runs on its strand; while a derivation awaits the server, other
// operations run. A lookup still running when the manager is dropped (a new wiring) finishes
// on state it shares, never on a destroyed object.
class E2EKeyManager final : public E2EKeyProvider {
public:
    // `executor` is where the strand runs; the main executor when none is given.
    E2EKeyManager(std::shared_ptr<AuthClient> authClient, std::int64_t userID, std::optional<Executor> executor = {});

    Task<void> registerConversation(std::int64_t convID, std::optional<std::int64_t> peerUserID,
                                    std::optional<std::int64_t> groupID) override;
    Task<std::optional<Bytes>> sessionKey(std::int64_t convID) override;
    Task<void> invalidateKey(std::int64_t convID);

    std::int64_t userID() const;

private:
    struct State;
    static Task<std::optional<Bytes>> sessionKeyOnStrand(std::shared_ptr<State> state, std::int64_t convID);
    static Task<std::optional<Bytes>> deriveDMKey(std::shared_ptr<State> state, std::int64_t convID,
                                                  std::int64_t peerUID, Bytes myPriv);
    static Task<std::optional<Bytes>> deriveGroupKey(std::shared_ptr<State> state, std::int64_t convID,
                                                     std::int64_t groupID, Bytes myPriv);
    static Task<std::optional<Bytes>> fetchWrappedKey(std::shared_ptr<State> state, std::int64_t groupID);

    std::shared_ptr<State> state_;
};

} // namespace zuno

#pragma once
#include <memory>
#include <optional>
#include <string>

#include <boost/url/url.hpp>

#include "core/Auth/AuthManager.hpp"
#include "core/Auth/IdentityManager.hpp"
#include "core/MiniProgram/MiniRuntime.hpp"
#include "core/Network/BinlogClient.hpp"
#include "core/Network/ServerPushDispatcher.hpp"
#include "core/Storage/LocalDB.hpp"
#include "core/Sync/SyncManager.hpp"
#include "core/Transport/ZunoTransport.hpp"

namespace zuno {

struct LegacyZunoClientConfiguration {
    // Stored and compared only; no connection is made to it.
    boost::urls::url endpoint;
    // An absent hash differs from an empty one.
    std::optional<std::string> schemaHash;

    // Endpoints compare as written, not after normalisation.
    bool operator==(const LegacyZunoClientConfiguration& o) const {
        return endpoint.buffer() == o.endpoint.buffer() && schemaHash == o.schemaHash;
    }
};

// The older, self-contained client stack: one of each older service over one transport, with
// pushed message creations and schema changes wired into the sync manager.
// Not thread-safe: callers serialise their use of one facade.
class LegacyZunoClient {
public:
    // Without a transport, a fallback over reachable kcp, tcp and wss mocks, in that order.
    LegacyZunoClient(LegacyZunoClientConfiguration configuration, std::shared_ptr<ZunoTransport> transport,
                     std::shared_ptr<LocalDB> db);

    // Connects the transport, then announces the configured schema hash, if any, to the sync
    // manager. A connect failure passes through and nothing is announced.
    Task<void> boot();

    const LegacyZunoClientConfiguration& configuration() const noexcept { return configuration_; }
    const std::shared_ptr<AuthManager>& auth() const noexcept { return auth_; }
    const std::shared_ptr<IdentityManager>& identity() const noexcept { return identity_; }
    const std::shared_ptr<LocalDB>& db() const noexcept { return db_; }
    const std::shared_ptr<SyncManager>& sync() const noexcept { return sync_; }
    const std::shared_ptr<ServerPushDispatcher>& push() const noexcept { return push_; }
    const std::shared_ptr<MiniRuntime>& miniPrograms() const noexcept { return miniPrograms_; }
    const std::shared_ptr<BinlogClient>& binlog() const noexcept { return binlog_; }

private:
    void wirePushes();

    const LegacyZunoClientConfiguration configuration_;
    const std::shared_ptr<ZunoTransport> transport_;
    const std::shared_ptr<AuthManager> auth_;
    const std::shared_ptr<IdentityManager> identity_;
    const std::shared_ptr<LocalDB> db_;
    const std::shared_ptr<SyncManager> sync_;
    const std::shared_ptr<ServerPushDispatcher> push_;
    const std::shared_ptr<MiniRuntime> miniPrograms_;
    const std::shared_ptr<BinlogClient> binlog_;
};

} // namespace zuno

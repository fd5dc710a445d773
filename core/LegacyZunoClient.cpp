/*
 * Builds the older services around one transport and routes server pushes into the sync manager.
 * The constructor creates the services and then registers a single observer on the push
 * dispatcher, which turns message creations and schema changes into sync events. boot() comes
 * later, so the observer is in place before the transport is connected.
 */
#include "core/LegacyZunoClient.hpp"

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Generated/GeneratedTypes.hpp"
#include "core/Transport/FallbackTransport.hpp"
#include "core/Transport/MockTransport.hpp"

namespace zuno {

namespace {

std::shared_ptr<ZunoTransport> defaultTransport() {
    return std::make_shared<FallbackTransport>(std::vector<std::shared_ptr<ZunoTransport>>{
        std::make_shared<MockTransport>(TransportKind::kcp),
        std::make_shared<MockTransport>(TransportKind::tcp),
        std::make_shared<MockTransport>(TransportKind::wss),
    });
}

// The first length-prefixed text of a message's field bytes; empty when it cannot be read.
std::string leadingText(const Bytes& fields) {
    try {
        BinlogReader reader(fields);
        return reader.readString();
    } catch (const BinlogError&) {
        // Unreadable fields do not stop the push: the message is still created, with empty text.
        return {};
    }
}

} // namespace

// Members are initialised in the order the header declares them, and two rely on it: sync_ is
// built from db_ and binlog_ from transport_. Declaring either source after its user would hand
// over a pointer not yet initialised.
LegacyZunoClient::LegacyZunoClient(LegacyZunoClientConfiguration configuration,
                                   std::shared_ptr<ZunoTransport> transport, std::shared_ptr<LocalDB> db)
    : configuration_(std::move(configuration)),
      transport_(transport ? std::move(transport) : defaultTransport()),
      auth_(std::make_shared<AuthManager>()),
      identity_(std::make_shared<IdentityManager>()),
      db_(std::move(db)),
      sync_(std::make_shared<SyncManager>(db_, std::make_shared<PendingRequestStore>())),
      push_(std::make_shared<ServerPushDispatcher>()),
      miniPrograms_(std::make_shared<MiniRuntime>()),
      binlog_(std::make_shared<BinlogClient>(transport_)) {
    wirePushes();
}

void LegacyZunoClient::wirePushes() {
    // Captures the sync manager and not this. The dispatcher is handed out by push() and may
    // outlive the client, and the observer then still holds a live manager.
    push_->observe([sync = sync_](const ServerPush& push) {
        if (const auto* create = std::get_if<ServerPush::Create>(&push.value)) {
            // A created object of another type, such as a user (10), ends here; a message (20)
            // goes on with its object id and leading text.
            if (create->block.typeID != GeneratedTypes::message().typeID) return;
            sync->apply(SyncEvent::createMessage(create->block.objectID, leadingText(create->block.fields)));
        } else if (const auto* schema = std::get_if<ServerPush::SchemaChanged>(&push.value)) {
            sync->apply(SyncEvent::schemaChanged(schema->hash));
        }
        // Updates carry nothing this stack keeps.
    });
}

Task<void> LegacyZunoClient::boot() {
    // A throw here skips the announcement below, so the sync manager hears of the configured
    // schema only over a connected transport.
    co_await transport_->connect();
    if (configuration_.schemaHash) sync_->apply(SyncEvent::schemaChanged(*configuration_.schemaHash));
}

} // namespace zuno

/*
 * Resolves two user names through the accounts and has the world store the given text, byte for
 * byte, as a message in their direct conversation.
 */
#include "tests/support/fake/StoreInClearRoute.hpp"

#include "tests/support/fake/FakeRouteSupport.hpp"

namespace zuno::fake {

void installStoreInClearRoute(test::FakeServer& server, std::shared_ptr<test::FakeAccountState> accounts, FakeWorld& world) {
    server.handle("test", "store_in_clear", apiRoute(world, [accounts, &world](std::int64_t /*caller*/, BinlogReader& reader) {
        const std::string from = reader.readString();
        const std::string to = reader.readString();
        const std::string text = reader.readString();
        const auto sender = accounts->userByUsername(from), peer = accounts->userByUsername(to);
        // An unknown name, or one person named as both sides, gets 404, so the conversation below
        // is between two different users.
        if (!sender || !peer || *sender == *peer) throw FakeStatus(404);
        FakeWorld::Message m;
        m.senderID = *sender;
        m.payload = bytesOf(text);
        const auto stored = world.storeAsGiven(world.directConversation(*sender, *peer), m);
        return BinlogCodec::encodeInt64(stored.id);
    }));
}

} // namespace zuno::fake

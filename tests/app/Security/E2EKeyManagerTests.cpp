#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/Security/E2EKeyManager.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "app/Security/SafetyCode.hpp"
#include "core/Storage/Database.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Crypto/E2ECryptoError.hpp"
#include "core/Crypto/PeerKeyUnconfirmed.hpp"
#include "core/Network/URLSessionEnvelopeTransport.hpp"
#include "tests/core/Auth/AuthTestSupport.hpp"
#include "tests/support/FakeAccountRoutes.hpp"

namespace zuno {
namespace {

using test::await;

Bytes seedFor(std::uint8_t b) { return Bytes(32, b); }

// One signed-in user (me) with an identity key on the device, a peer with a published key and
// a group whose key the server keeps wrapped for me.
class E2EKeyManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::installAccountRoutes(server, state);
        me = state->addUser("me@example.com", "pw");
        peer = state->addUser("peer@example.com", "pw");
        mine = E2ECrypto::deriveIdentityKeyPair(seedFor(me & 0xff));
        theirs = E2ECrypto::deriveIdentityKeyPair(seedFor(peer & 0xff));
        state->setPublicKey(me, mine.pub);
        state->setPublicKey(peer, theirs.pub);
        state->setWrappedGroupKey(groupID, me, E2ECrypto::eciesWrap(groupKey, mine.pub));
        ASSERT_TRUE(IdentityKeychain::savePrivateKey(mine.priv, me));

        auto transport = std::make_shared<URLSessionEnvelopeTransport>(server.rpcURL());
        transport->setBearer(state->issueTokens(me).first);
        manager = std::make_shared<E2EKeyManager>(std::make_shared<AuthClient>(transport), me);
    }
    void TearDown() override { IdentityKeychain::deletePrivateKey(me); }

    std::optional<Bytes> key(std::int64_t conv) { return await(manager->sessionKey(conv)); }
    void reg(std::int64_t conv, std::optional<std::int64_t> peerID, std::optional<std::int64_t> group) {
        await(manager->registerConversation(conv, peerID, group));
    }
    int lookups() const { return state->callCount("user.public_key"); }
    int groupFetches() const { return state->callCount("group.get_wrapped_key"); }

    test::FakeServer server;
    std::shared_ptr<test::FakeAccountState> state = std::make_shared<test::FakeAccountState>();
    std::int64_t me = 0, peer = 0;
    const std::int64_t groupID = 5000;
    const Bytes groupKey = Bytes(32, 0x6b);
    IdentityKeyPair mine, theirs;
    std::shared_ptr<E2EKeyManager> manager;
};

TEST_F(E2EKeyManagerTest, DirectKeyIsDerivedOnceAndMatchesThePeers) {
    reg(1, peer, std::nullopt);
    auto k = key(1);
    ASSERT_TRUE(k);
    EXPECT_EQ(*k, E2ECrypto::deriveDMSessionKey(theirs.priv, mine.pub)); // what the peer derives
    EXPECT_EQ(lookups(), 1);
    EXPECT_EQ(key(1), k);
    EXPECT_EQ(lookups(), 1); // cached

    await(manager->invalidateKey(1));
    EXPECT_EQ(key(1), k);
    EXPECT_EQ(lookups(), 2);
}

TEST_F(E2EKeyManagerTest, GroupKeyIsUnwrapped) {
    reg(2, std::nullopt, groupID);
    EXPECT_EQ(key(2), groupKey);
    EXPECT_EQ(key(2), groupKey);
    EXPECT_EQ(groupFetches(), 1);

    // Registered as both: the direct derivation wins.
    reg(3, peer, groupID);
    EXPECT_EQ(key(3), E2ECrypto::deriveDMSessionKey(mine.priv, theirs.pub));
    EXPECT_EQ(groupFetches(), 1);
}

TEST_F(E2EKeyManagerTest, AbsentInputsGiveNoKeyAndAreRetried) {
    // Unknown conversation, and ids of 0 or below, are not registered.
    EXPECT_EQ(key(10), std::nullopt);
    reg(11, 0, -4);
    EXPECT_EQ(key(11), std::nullopt);
    EXPECT_EQ(lookups() + groupFetches(), 0);

    // A peer without a published key, or with one of the wrong size, and a group without a
    // wrapped key for me (or one of 91 bytes): no key, nothing cached, asked again next time.
    const auto stranger = state->addUser("s@example.com", "pw");
    reg(12, stranger, std::nullopt);
    EXPECT_EQ(key(12), std::nullopt);
    state->setPublicKey(stranger, Bytes(33, 1));
    EXPECT_EQ(key(12), std::nullopt);
    EXPECT_EQ(lookups(), 2);
    state->setPublicKey(stranger, theirs.pub);
    EXPECT_TRUE(key(12));

    reg(13, std::nullopt, 6000);
    EXPECT_EQ(key(13), std::nullopt);
    state->setWrappedGroupKey(6000, me, Bytes(91, 1));
    EXPECT_EQ(key(13), std::nullopt);
    EXPECT_EQ(groupFetches(), 2);
}

TEST_F(E2EKeyManagerTest, WithoutPrivateKeyOnlyCachedKeysRemain) {
    reg(1, peer, std::nullopt);
    reg(2, std::nullopt, groupID);
    auto cached = key(1);
    ASSERT_TRUE(cached);
    IdentityKeychain::deletePrivateKey(me);
    EXPECT_EQ(key(1), cached); // the cache is read first
    EXPECT_EQ(key(2), std::nullopt);
    EXPECT_EQ(groupFetches(), 0);

    // Re-registering with another peer keeps the cached key until it is invalidated.
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(mine.priv, me));
    const auto other = state->addUser("o@example.com", "pw");
    const auto otherKeys = E2ECrypto::deriveIdentityKeyPair(seedFor(0x33));
    state->setPublicKey(other, otherKeys.pub);
    reg(1, other, std::nullopt);
    EXPECT_EQ(key(1), cached);
    await(manager->invalidateKey(1));
    EXPECT_EQ(key(1), E2ECrypto::deriveDMSessionKey(mine.priv, otherKeys.pub));
}

TEST_F(E2EKeyManagerTest, FailuresAreThrownAndNotCached) {
    reg(2, std::nullopt, groupID);
    server.handle("group", "get_wrapped_key",
                  [](const test::FakeRequest&) { return test::FakeReply::status(500); });
    try {
        key(2);
        FAIL() << "expected a server error";
    } catch (const ZunoError& e) {
        EXPECT_EQ(e, ZunoError::server(500, "group.get_wrapped_key.internal"));
    }

    // A wrapped key made for someone else does not open.
    state->setWrappedGroupKey(groupID, me, E2ECrypto::eciesWrap(groupKey, theirs.pub));
    test::installAccountRoutes(server, state);
    try {
        key(2);
        FAIL() << "expected decryptionFailed";
    } catch (const E2ECryptoError& e) {
        EXPECT_EQ(e.kind(), E2ECryptoError::Case::decryptionFailed);
    }

    // A stored private key of the wrong size.
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(Bytes(31, 1), me));
    reg(1, peer, std::nullopt);
    try {
        key(1);
        FAIL() << "expected invalidKeySize";
    } catch (const E2ECryptoError& e) {
        EXPECT_EQ(e.kind(), E2ECryptoError::Case::invalidKeySize);
    }
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(mine.priv, me));
    state->setWrappedGroupKey(groupID, me, E2ECrypto::eciesWrap(groupKey, mine.pub));
    EXPECT_EQ(key(2), groupKey);
    EXPECT_TRUE(key(1));
}

TEST_F(E2EKeyManagerTest, LookupsOverlapWhileTheServerIsSlow) {
    reg(1, peer, std::nullopt);
    reg(2, std::nullopt, groupID);
    // The public-key lookup is held back; the group lookup and a registration proceed meanwhile.
    server.handle("user", "public_key", [this](const test::FakeRequest&) {
        auto reply = test::FakeReply::ok(theirs.pub);
        return std::move(reply).after(std::chrono::milliseconds(300));
    });
    std::optional<Bytes> direct, group;
    bool registered = false;
    asio::co_spawn(mainExecutor(), [&]() -> Task<void> { direct = co_await manager->sessionKey(1); }, asio::detached);
    asio::co_spawn(mainExecutor(), [&]() -> Task<void> {
        group = co_await manager->sessionKey(2);
        co_await manager->registerConversation(9, peer, std::nullopt);
        registered = true;
    }, asio::detached);
    ASSERT_TRUE(runUntil([&] { return group.has_value() && registered; }, std::chrono::seconds(5)));
    EXPECT_FALSE(direct.has_value()); // still waiting for the slow lookup
    ASSERT_TRUE(runUntil([&] { return direct.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(*direct, E2ECrypto::deriveDMSessionKey(mine.priv, theirs.pub));
}

TEST_F(E2EKeyManagerTest, LookupOutlivesTheWiringThatDroppedTheManager) {
    reg(1, peer, std::nullopt);
    server.handle("user", "public_key", [this](const test::FakeRequest&) {
        auto reply = test::FakeReply::ok(theirs.pub);
        return std::move(reply).after(std::chrono::milliseconds(100));
    });
    std::optional<Bytes> direct;
    asio::co_spawn(mainExecutor(), [&, m = manager]() -> Task<void> { direct = co_await m->sessionKey(1); }, asio::detached);
    runUntilIdle();
    std::weak_ptr<E2EKeyManager> weak = manager;
    manager.reset();
    ASSERT_TRUE(runUntil([&] { return direct.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(*direct, E2ECrypto::deriveDMSessionKey(mine.priv, theirs.pub));
    ASSERT_TRUE(runUntil([&] { return weak.expired(); }, std::chrono::seconds(2)));
}

// A peer's key is kept in the user's database on first use; every later wiring compares what
// the server hands out with it, and tells the listener, before the key is handed out, whether it
// changed.
TEST_F(E2EKeyManagerTest, APeersKeyIsKeptOnFirstUseAndAChangeIsToldBeforeTheKeyIsUsed) {
    auto database = std::make_shared<LocalDatabase>(std::nullopt);
    std::vector<PeerKeyUse> uses;
    bool handedOut = false;
    std::vector<bool> toldBeforeHandedOut;
    auto wiring = [&] {
        auto transport = std::make_shared<URLSessionEnvelopeTransport>(server.rpcURL());
        transport->setBearer(state->issueTokens(me).first);
        return std::make_shared<E2EKeyManager>(std::make_shared<AuthClient>(transport), me, mainExecutor(), database,
                                               [&](const PeerKeyUse& use) {
                                                   uses.push_back(use);
                                                   toldBeforeHandedOut.push_back(!handedOut);
                                               });
    };
    auto derive = [&](E2EKeyManager& m, std::int64_t conv) {
        handedOut = false;
        await(m.registerConversation(conv, peer, std::nullopt));
        auto k = await(m.sessionKey(conv));
        handedOut = true;
        return k;
    };
    const auto code = safetyCode::forPair(me, mine.pub, peer, theirs.pub);

    // First use: kept, told unchanged; a cached key is not told again.
    auto first = wiring();
    EXPECT_EQ(derive(*first, 1), E2ECrypto::deriveDMSessionKey(mine.priv, theirs.pub));
    derive(*first, 1);
    ASSERT_EQ(uses, (std::vector<PeerKeyUse>{{1, peer, code, false}}));
    EXPECT_EQ(database->peerKey(peer)->publicKey, theirs.pub);
    EXPECT_EQ(database->peerKey(peer)->changedAtMs, 0);

    // The next wiring meets the same key: nothing changed.
    derive(*wiring(), 1);
    EXPECT_FALSE(uses.back().changed);

    // The server hands out another key: told as changed, with the new code, before it is used.
    const auto replaced = E2ECrypto::deriveIdentityKeyPair(seedFor(0x44));
    state->setPublicKey(peer, replaced.pub);
    EXPECT_EQ(derive(*wiring(), 1), E2ECrypto::deriveDMSessionKey(mine.priv, replaced.pub));
    EXPECT_TRUE(uses.back().changed);
    EXPECT_EQ(uses.back().safetyCode, safetyCode::forPair(me, mine.pub, peer, replaced.pub));
    EXPECT_NE(uses.back().safetyCode, code);
    EXPECT_EQ(database->peerKey(peer)->publicKey, replaced.pub);
    EXPECT_GT(database->peerKey(peer)->changedAtMs, 0);
    EXPECT_EQ(std::count(toldBeforeHandedOut.begin(), toldBeforeHandedOut.end(), false), 0);

    // Told once: the wiring after that uses the new key as known.
    derive(*wiring(), 1);
    EXPECT_FALSE(uses.back().changed);

    // A key that cannot be kept is not used at all.
    state->setPublicKey(peer, theirs.pub);
    database->connection().write([&] { database->connection().run("DROP TABLE peer_keys"); });
    const auto told = uses.size();
    auto broken = wiring();
    EXPECT_ANY_THROW(derive(*broken, 1));
    EXPECT_EQ(uses.size(), told) << "nothing told, nothing handed out";
}

// A chat whose peer's key is kept gets that peer's key or nothing at all: a lookup that gives no
// usable key throws (the listener and the database hear of it when the server withheld it), in
// a wiring that has not even been told the chat's peer, and a list naming another peer later
// does not make it another peer's chat.
TEST_F(E2EKeyManagerTest, AChatWhosePeersKeyIsKeptNeverGoesWithoutIt) {
    auto database = std::make_shared<LocalDatabase>(std::nullopt);
    std::vector<PeerKeyUse> uses;
    auto wiring = [&] {
        auto transport = std::make_shared<URLSessionEnvelopeTransport>(server.rpcURL());
        transport->setBearer(state->issueTokens(me).first);
        return std::make_shared<E2EKeyManager>(std::make_shared<AuthClient>(transport), me, mainExecutor(), database,
                                               [&](const PeerKeyUse& use) { uses.push_back(use); });
    };
    const Bytes sealedKey = E2ECrypto::deriveDMSessionKey(mine.priv, theirs.pub);
    auto first = wiring();
    await(first->registerConversation(1, peer, std::nullopt));
    ASSERT_EQ(await(first->sessionKey(1)), sealedKey);

    const struct {
        const char* name;
        std::function<void()> withhold;
        bool serversDoing;
    } cases[] = {
        {"the server gives no key", [&] { state->setPublicKey(peer, {}); }, true},
        {"the server gives 33 bytes", [&] { state->setPublicKey(peer, Bytes(33, 1)); }, true},
        {"the own identity key is gone", [&] { IdentityKeychain::deletePrivateKey(me); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.withhold();
        uses.clear();
        auto unregistered = wiring();
        try {
            (void)await(unregistered->sessionKey(1));
            ADD_FAILURE() << "a key, or none, was handed out";
        } catch (const PeerKeyUnconfirmed& e) {
            EXPECT_EQ(e.conversationID(), 1);
            EXPECT_EQ(e.peerUserID(), peer);
        }
        const auto told = std::vector<PeerKeyUse>{{1, peer, "", false, true}};
        EXPECT_EQ(uses, c.serversDoing ? told : std::vector<PeerKeyUse>{});
        EXPECT_EQ(database->keyNotices().size(), c.serversDoing ? 1u : 0u);
        database->dropKeyNotice(1);
        state->setPublicKey(peer, theirs.pub);
        ASSERT_TRUE(IdentityKeychain::savePrivateKey(mine.priv, me));
    }

    // Listed under someone else later: still sealed for the first peer.
    const auto other = state->addUser("o@example.com", "pw");
    state->setPublicKey(other, E2ECrypto::deriveIdentityKeyPair(seedFor(0x33)).pub);
    auto relisted = wiring();
    await(relisted->registerConversation(1, other, std::nullopt));
    EXPECT_EQ(await(relisted->sessionKey(1)), sealedKey);

    // A peer whose key was never kept and who publishes none: no key, as before.
    const auto stranger = state->addUser("s@example.com", "pw");
    await(relisted->registerConversation(2, stranger, std::nullopt));
    EXPECT_EQ(await(relisted->sessionKey(2)), std::nullopt);
}

} // namespace
} // namespace zuno

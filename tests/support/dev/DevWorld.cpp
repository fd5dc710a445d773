#include "tests/support/dev/DevWorld.hpp"

#include <chrono>
#include <map>

#include "core/Crypto/E2ECrypto.hpp"
#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "tests/support/ClaimToken.hpp"
#include "tests/support/dev/SeededIdentity.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/SeedRoutes.hpp"

namespace zuno::dev {

namespace {

// What "identity"/"init" keeps of a sign-up: the public key and the seed check, never the private key.
void publish(test::FakeAccountState& accounts, const SeededIdentity& identity) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    std::lock_guard lock(accounts.mutex);
    auto& account = accounts.users[identity.userID];
    if (account.identityInitializedAt > 0) return;
    account.publicKey = identity.publicKey;
    account.seedCheck = identity.seedCheck;
    account.identityInitializedAt = now.count();
}

} // namespace

DevWorld::DevWorld(std::uint16_t port, std::function<void(const std::string&, const std::string&)> onCodeSent,
                   std::string passphrase)
    : world_(std::make_shared<fake::FakeWorld>()), accounts_(std::make_shared<test::FakeAccountState>()),
      passphrase_(std::move(passphrase)) {
    // Accounts made by registration get ids far above the world's own.
    accounts_->nextUserID = 1'000'000;
    std::weak_ptr<fake::FakeWorld> weakWorld = world_;
    accounts_->tokenIssuer = [weakWorld](std::int64_t uid) {
        auto access = test::claimToken(uid);
        if (auto world = weakWorld.lock()) world->adoptToken(access, uid);
        return std::pair{access, "refresh-" + toHex(crypto::randomBytes(16))};
    };
    accounts_->onCodeSent = std::move(onCodeSent);

    server_ = std::make_unique<test::FakeServer>(port);
    test::installAccountRoutes(*server_, accounts_);
    fake::installFakeApiRoutes(*server_, *world_);
    fake::installSeedRoutes(*server_, accounts_, world_.get());
    fake::installProfileRoutes(*server_, accounts_, *world_, avatars_);
    sync_ = std::make_unique<test::FakeSyncRoutes>(*server_);
    sync_->setSchema(ZunoRuntimeObjectUpdateRegistry::schema());
    google_ = std::make_unique<test::TestIdentityProvider>(*server_, "google", "zunora-dev-google");
    apple_ = std::make_unique<test::TestIdentityProvider>(*server_, "apple", "zunora-dev-apple");
    google_->trustIn(*accounts_);
    apple_->trustIn(*accounts_);

    // A few people who know each other and have talked already.
    const std::vector<std::pair<std::string, std::string>> people = {
        {"alice@zunora.test", "Alice"}, {"bob@zunora.test", "Bob"}, {"carol@zunora.test", "Carol"}};
    for (const auto& [email, nickname] : people) {
        auto id = world_->addUser(email.substr(0, email.find('@')), nickname);
        {
            std::lock_guard lock(accounts_->mutex);
            test::FakeAccount account;
            account.userID = id;
            account.email = email;
            account.emailVerified = true;
            account.username = email.substr(0, email.find('@'));
            account.nickname = nickname;
            accounts_->users[id] = account;
        }
        seeded_.push_back({id, email, nickname});
    }
    std::vector<std::int64_t> ids;
    for (const auto& u : seeded_) ids.push_back(u.id);
    std::map<std::int64_t, SeededIdentity> identities;
    for (auto& identity : deriveSeededIdentities(passphrase_, ids)) {
        publish(*accounts_, identity);
        identities[identity.userID] = std::move(identity);
    }
    for (std::size_t i = 0; i < seeded_.size(); ++i)
        for (std::size_t j = i + 1; j < seeded_.size(); ++j) world_->makeFriends(seeded_[i].id, seeded_[j].id);

    // Their past reads as their clients sent it: sealed under the chat's key, which either side
    // derives from its own private key and the other's public key.
    const auto& a = seeded_[0];
    const auto& b = seeded_[1];
    auto conv = world_->directConversation(a.id, b.id);
    const auto chatKey = E2ECrypto::deriveDMSessionKey(identities[a.id].privateKey, identities[b.id].publicKey);
    world_->sendMessage(a.id, conv, 1, E2ECrypto::aesGCMEncrypt(bytesOf("你好，Bob！"), chatKey), {}, 0, "seed-1");
    world_->sendMessage(b.id, conv, 1, E2ECrypto::aesGCMEncrypt(bytesOf("嗨，Alice。"), chatKey), {}, 0, "seed-2");
    // The group's key, kept wrapped for each member.
    auto group = world_->createGroup(a.id, "周末爬山", ids);
    const auto groupKey = crypto::randomBytes(E2ECrypto::keySize);
    for (auto id : ids) accounts_->setWrappedGroupKey(group, id, E2ECrypto::eciesWrap(groupKey, identities[id].publicKey));

    // From here on every change reaches its members' open connections; the seeded past is read
    // through the conversation list.
    pushes_ = std::make_unique<fake::ConversationPushes>(*server_, *world_, *sync_);
}

DevWorld::~DevWorld() {
    server_->stop();
    pushes_.reset();
}

} // namespace zuno::dev

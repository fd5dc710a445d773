#include "tests/support/dev/DevWorld.hpp"

#include <chrono>
#include <map>
#include <stdexcept>
#include <tuple>

#include "core/Crypto/E2ECrypto.hpp"
#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/foundation/URL.hpp"
#include "tests/support/ClaimToken.hpp"
#include "tests/support/mini/DevMiniPackages.hpp"
#include "tests/support/dev/SeededIdentity.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/KeptAccounts.hpp"
#include "tests/support/fake/SeedRoutes.hpp"
#include "tests/support/fake/StoreInClearRoute.hpp"
#include "tests/support/fake/WorldRecords.hpp"
#include "tests/support/fake/WorldStore.hpp"

namespace zuno::dev {

ZUNO_KEPT_RECORD(SeededUser, id, email, nickname)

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
    accounts.keepLocked();
}

} // namespace

DevWorld::DevWorld(std::uint16_t port, std::function<void(const std::string&, const std::string&)> onCodeSent,
                   std::string passphrase, std::optional<std::filesystem::path> worldFile)
    : store_(std::make_shared<fake::WorldStore>(std::move(worldFile))), world_(std::make_shared<fake::FakeWorld>()),
      accounts_(std::make_shared<test::FakeAccountState>()), passphrase_(std::move(passphrase)) {
    // Accounts made by registration get ids far above the world's own.
    accounts_->nextUserID = 1'000'000;
    std::weak_ptr<fake::FakeWorld> weakWorld = world_;
    accounts_->tokenIssuer = [weakWorld](std::int64_t uid, const std::string& replaced) {
        auto pair = std::pair{test::claimToken(uid), "refresh-" + toHex(crypto::randomBytes(16))};
        if (auto world = weakWorld.lock()) world->adoptSession(pair.first, pair.second, uid, replaced);
        return pair;
    };
    // A device signed out from another ends its session on the accounts' side too.
    std::weak_ptr<test::FakeAccountState> weakAccounts = accounts_;
    world_->setSessionEndObserver([weakAccounts](const std::vector<std::string>& tokens) {
        if (auto accounts = weakAccounts.lock()) accounts->endSessions(tokens);
    });
    world_->setEmailDirectory([weakAccounts](const std::string& email) -> std::optional<std::int64_t> {
        auto accounts = weakAccounts.lock();
        return accounts ? accounts->userByEmail(email) : std::nullopt;
    });
    accounts_->onCodeSent = std::move(onCodeSent);
    // What the file holds is back before the server answers anyone.
    world_->keepIn(store_);
    keepOutsideTheWorld();

    server_ = std::make_unique<test::FakeServer>(port);
    test::installAccountRoutes(*server_, accounts_);
    fake::installFakeApiRoutes(*server_, *world_);
    fake::installSeedRoutes(*server_, accounts_, world_.get());
    fake::installProfileRoutes(*server_, accounts_, *world_, avatars_);
    test::serveDevelopmentMiniPackages(*server_);
    endpointConfig_ = std::make_unique<fake::EndpointConfigRoutes>(*server_);
    sync_ = std::make_unique<test::FakeSyncRoutes>(*server_);
    sync_->setSchema(ZunoRuntimeObjectUpdateRegistry::schema());
    if (store_->keeps()) {
        std::map<std::tuple<std::uint32_t, std::int64_t, std::uint64_t>, Bytes> frames;
        store_->restore("sync_frame", frames);
        for (auto& [at, frame] : frames) sync_->append(std::get<0>(at), std::get<1>(at), std::get<2>(at), std::move(frame));
        // A push leaves once the change it belongs to is kept, with its frame: killed before that,
        // the server never showed the frame's position to anyone, and hands it out afresh.
        sync_->keepBeforePushing([store = store_](std::uint32_t domain, std::int64_t stream, std::uint64_t position,
                                                  const Bytes& frame, std::function<void()> kept) {
            store->stage("sync_frame", std::tuple{domain, stream, position}, frame, std::move(kept));
        });
    }
    google_ = std::make_unique<test::TestIdentityProvider>(*server_, "google", "zunora-dev-google");
    apple_ = std::make_unique<test::TestIdentityProvider>(*server_, "apple", "zunora-dev-apple");
    google_->trustIn(*accounts_);
    apple_->trustIn(*accounts_);

    store_->restore("seeded_user", seeded_);
    restored_ = !seeded_.empty();
    if (restored_) {
        // The identities were made from the passphrase the world was seeded with; another one
        // would be printed as unlocking them and would not.
        const auto account = accounts_->user(seeded_.front().id);
        const auto check = deriveSeededIdentities(passphrase_, {seeded_.front().id});
        if (!account || account->seedCheck != check.front().seedCheck)
            throw std::runtime_error("the world kept in " + store_->file().string() +
                                     " was seeded with another passphrase: start with that one, or remove the file to "
                                     "start afresh");
    } else {
        // All of the seeding is kept, or none of it: a world cut short is seeded again next time.
        store_->transaction([&] { seed(); });
    }

    // From here on every change reaches its members' open connections; the seeded past is read
    // through the conversation list.
    pushes_ = std::make_unique<fake::ConversationPushes>(*server_, *world_, *sync_,
                                                         [this](const fake::FakeWorld::Change& c) { wrapGroupKeys(c); });
}

void DevWorld::serveStoreInClear() { fake::installStoreInClearRoute(*server_, accounts_, *world_); }

Bytes DevWorld::groupKey(std::int64_t groupID) {
    std::lock_guard lock(groupKeysMutex_);
    if (auto it = groupKeys_.find(groupID); it != groupKeys_.end()) return it->second;
    // The server stands in for the members' clients here: it makes the key and wraps it for them.
    Bytes key = store_->get<Bytes>("group_key", groupID).value_or(Bytes{});
    if (key.size() != E2ECrypto::keySize) {
        key = crypto::randomBytes(E2ECrypto::keySize);
        store_->put("group_key", groupID, key);
    }
    groupKeys_[groupID] = key;
    return key;
}

void DevWorld::wrapGroupKeys(const fake::FakeWorld::Change& change) {
    if (change.kind != fake::FakeWorld::Change::Kind::conversationChanged) return;
    const auto conversation = world_->conversation(change.conversationID);
    if (!conversation || !conversation->isGroup || conversation->groupID <= 0) return;
    const std::int64_t group = conversation->groupID;
    for (const auto member : conversation->members) {
        {
            std::lock_guard lock(accounts_->mutex);
            if (accounts_->wrappedGroupKeys.contains({group, member})) continue;
        }
        const auto account = accounts_->user(member);
        if (!account || account->publicKey.size() != E2ECrypto::keySize) continue;
        accounts_->setWrappedGroupKey(group, member, E2ECrypto::eciesWrap(groupKey(group), account->publicKey));
    }
}

void DevWorld::keepOutsideTheWorld() {
    if (!store_->keeps()) return;
    fake::restoreAccounts(*store_, *accounts_);
    accounts_->keep = [store = store_](const test::FakeAccountState& s) { fake::keepAccounts(*store, s); };
    store_->restore("avatar", avatars_->pictures);
    avatars_->next = store_->get<int>("counter", "next_avatar").value_or(avatars_->next);
    avatars_->keep = [store = store_](const fake::AvatarStore& avatars, const std::string& path) {
        store->transaction([&] {
            store->keep("avatar", avatars.pictures, path);
            store->put("counter", "next_avatar", avatars.next);
        });
    };
}

void DevWorld::seed() {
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
            accounts_->keepLocked();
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
    const auto key = groupKey(group);
    for (auto id : ids) accounts_->setWrappedGroupKey(group, id, E2ECrypto::eciesWrap(key, identities[id].publicKey));
    for (std::size_t i = 0; i < seeded_.size(); ++i) store_->keep("seeded_user", seeded_, i);

    // The short-video feed: playlist addresses, as the feed call hands them out, each ending in
    // its caption.
    for (int i = 1; i <= seededVideoCount; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        world_->addVideo("https://media.zunora.test/feed/clip-" + number + "/" + URL::percentEncodedPath(seededVideoCaption(i)));
    }
}

std::string_view DevWorld::seededVideoCaption(int n) {
    static constexpr std::string_view captions[seededVideoCount] = {
        "清晨的山间云海",     "周末去海边看日落", "第一次做手冲咖啡",   "城市夜景延时摄影", "小猫午睡的样子",
        "雨后的老街",         "三分钟学会煎蛋",   "春天的樱花大道",     "骑行环湖一圈",     "阳台上的小菜园",
        "夜市里的烤串",       "雪地里的第一步",   "图书馆的安静午后",   "家里的狗狗接飞盘", "湖边露营的夜晚",
        "自制的手工面包",     "地铁站的街头音乐", "秋天的银杏叶",       "老房子里的旧物",   "山顶看日出",
        "海浪拍打礁石",       "晚饭后的散步",     "第一次滑雪",         "窗外的一场大雨",   "早市的新鲜水果",
        "公园里的太极晨练",   "古镇的石板路",     "深夜的便利店",       "草原上的风",       "回家路上的晚霞",
    };
    return n >= 1 && n <= seededVideoCount ? captions[n - 1] : std::string_view();
}

std::filesystem::path DevWorld::defaultWorldFile() { return paths::dataRoot() / "dev-server" / "world.db"; }

DevWorld::~DevWorld() {
    server_->stop();
    pushes_.reset();
}

} // namespace zuno::dev

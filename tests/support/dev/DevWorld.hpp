#pragma once
// The development world: the fake server with one world behind every route (accounts, the API
// routes, profiles and avatars, sync with pushed updates to the members' open connections, and
// seeding), tokens that carry the user id, and a few seeded users. The seeded people have
// end-to-end identities made from one passphrase, as a sign-up with it would have made them;
// the test users of the seeding call have none, as the test sign-in sets up none on the device.
// The world lives in memory, or is kept in a file so that a restart finds it as it was left
// (accounts, keys, friends, chats, media, the sync logs); a kept world is seeded only once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FakeAccountRoutes.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/FakeSyncRoutes.hpp"
#include "tests/support/TestIdentityProvider.hpp"
#include "tests/support/fake/ConversationPushes.hpp"
#include "tests/support/fake/EndpointConfigRoutes.hpp"
#include "tests/support/fake/FakeWorld.hpp"
#include "tests/support/fake/ProfileRoutes.hpp"

namespace zuno::dev {

struct SeededUser {
    std::int64_t id = 0;
    std::string email;
    std::string nickname;
};

class DevWorld {
public:
    static constexpr const char* defaultPassphrase = "2580";
    static constexpr int seededVideoCount = 30;
    // The caption of the seeded video `n` (1 to seededVideoCount): the last part of its playlist
    // address, which a client shows as the video's description.
    static std::string_view seededVideoCaption(int n);

    // Port 0: any free port. `onCodeSent` hears every e-mail code the server "sends";
    // `passphrase` unlocks the seeded users' identities. With `worldFile` the world is kept there
    // (created 0600 when absent); a file seeded with another passphrase is refused.
    explicit DevWorld(std::uint16_t port, std::function<void(const std::string&, const std::string&)> onCodeSent = {},
                      std::string passphrase = defaultPassphrase,
                      std::optional<std::filesystem::path> worldFile = std::nullopt);
    // The server stops before the state its handlers use goes.
    ~DevWorld();
    DevWorld(const DevWorld&) = delete;
    DevWorld& operator=(const DevWorld&) = delete;

    test::FakeServer& server() { return *server_; }
    fake::FakeWorld& world() { return *world_; }
    test::FakeAccountState& accounts() { return *accounts_; }
    // Where the world is kept (it keeps nothing without a file).
    fake::WorldStore& store() { return *store_; }
    // The update logs the pushes come from and the diffs are answered from.
    test::FakeSyncRoutes& sync() { return *sync_; }
    // The remote endpoint document and the connection test's answers.
    fake::EndpointConfigRoutes& endpointConfig() { return *endpointConfig_; }
    const std::vector<SeededUser>& seededUsers() const { return seeded_; }
    const std::string& passphrase() const { return passphrase_; }
    // True when the world came back from its file instead of being seeded now.
    bool restored() const { return restored_; }
    // Where a developer's world is kept: the "dev-server" folder of the app's data root.
    static std::filesystem::path defaultWorldFile();
    // Installs the lying route "test"/"store_in_clear" (tests/support/fake/StoreInClearRoute.hpp),
    // which the development server otherwise does not have.
    void serveStoreInClear();
    // The test sign-in providers standing in for Google and Apple, whose ID tokens the accounts believe.
    const test::TestIdentityProvider& google() const { return *google_; }
    const test::TestIdentityProvider& apple() const { return *apple_; }

private:
    void seed();
    void keepOutsideTheWorld();
    // A group's key, made when first asked for and kept with the world.
    Bytes groupKey(std::int64_t groupID);
    // Every member of a changed group with a published identity gets the group's key wrapped for it.
    void wrapGroupKeys(const fake::FakeWorld::Change& change);

    std::shared_ptr<fake::WorldStore> store_;
    std::shared_ptr<fake::FakeWorld> world_;
    std::shared_ptr<test::FakeAccountState> accounts_;
    std::shared_ptr<fake::AvatarStore> avatars_ = std::make_shared<fake::AvatarStore>();
    std::unique_ptr<test::FakeServer> server_;
    std::unique_ptr<test::FakeSyncRoutes> sync_;
    std::unique_ptr<fake::EndpointConfigRoutes> endpointConfig_;
    std::unique_ptr<fake::ConversationPushes> pushes_;
    std::unique_ptr<test::TestIdentityProvider> google_;
    std::unique_ptr<test::TestIdentityProvider> apple_;
    std::vector<SeededUser> seeded_;
    std::string passphrase_;
    bool restored_ = false;
    std::mutex groupKeysMutex_;
    std::map<std::int64_t, Bytes> groupKeys_;
};

} // namespace zuno::dev

#pragma once
// The development world: the fake server with one world behind every route (accounts, the API
// routes, profiles and avatars, sync with pushed updates to the members' open connections, and
// seeding), tokens that carry the user id, and a few seeded users. The seeded people have
// end-to-end identities made from one passphrase, as a sign-up with it would have made them;
// the test users of the seeding call have none, as the test sign-in sets up none on the device.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FakeAccountRoutes.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/FakeSyncRoutes.hpp"
#include "tests/support/TestIdentityProvider.hpp"
#include "tests/support/fake/ConversationPushes.hpp"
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

    // Port 0: any free port. `onCodeSent` hears every e-mail code the server "sends";
    // `passphrase` unlocks the seeded users' identities.
    explicit DevWorld(std::uint16_t port, std::function<void(const std::string&, const std::string&)> onCodeSent = {},
                      std::string passphrase = defaultPassphrase);
    // The server stops before the state its handlers use goes.
    ~DevWorld();
    DevWorld(const DevWorld&) = delete;
    DevWorld& operator=(const DevWorld&) = delete;

    test::FakeServer& server() { return *server_; }
    fake::FakeWorld& world() { return *world_; }
    const std::vector<SeededUser>& seededUsers() const { return seeded_; }
    const std::string& passphrase() const { return passphrase_; }
    // The test sign-in providers standing in for Google and Apple, whose ID tokens the accounts believe.
    const test::TestIdentityProvider& google() const { return *google_; }
    const test::TestIdentityProvider& apple() const { return *apple_; }

private:
    std::shared_ptr<fake::FakeWorld> world_;
    std::shared_ptr<test::FakeAccountState> accounts_;
    std::shared_ptr<fake::AvatarStore> avatars_ = std::make_shared<fake::AvatarStore>();
    std::unique_ptr<test::FakeServer> server_;
    std::unique_ptr<test::FakeSyncRoutes> sync_;
    std::unique_ptr<fake::ConversationPushes> pushes_;
    std::unique_ptr<test::TestIdentityProvider> google_;
    std::unique_ptr<test::TestIdentityProvider> apple_;
    std::vector<SeededUser> seeded_;
    std::string passphrase_;
};

} // namespace zuno::dev

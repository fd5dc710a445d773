#pragma once
// The whole fake server as the app meets it: the account routes and the API world over one set
// of users (an account and a world user share their id, and every access token works on both),
// the profile and avatar routes, the seeding call, and pushed updates of every conversation change
// to its members' connections.
#include <cstdint>
#include <memory>
#include <string>

#include "core/Auth/Tokens.hpp"
#include "tests/support/FakeAccountRoutes.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/FakeSyncRoutes.hpp"
#include "tests/support/fake/ConversationPushes.hpp"
#include "tests/support/fake/FakeWorld.hpp"
#include "tests/support/fake/ProfileRoutes.hpp"

namespace zuno::fake {

class JoinedWorld {
public:
    JoinedWorld();
    // The server stops before the state its handlers use goes.
    ~JoinedWorld() { server.stop(); }

    // A new user on both sides. The e-mail is "<username>@example.test".
    std::int64_t addUser(const std::string& username, const std::string& nickname);
    // A live token pair for the user; the access token carries the user id.
    Tokens issueTokens(std::int64_t userID);

    test::FakeServer server;
    std::shared_ptr<test::FakeAccountState> accounts = std::make_shared<test::FakeAccountState>();
    FakeWorld world;
    std::shared_ptr<AvatarStore> avatars = std::make_shared<AvatarStore>();
    test::FakeSyncRoutes sync{server};
    ConversationPushes pushes{server, world, sync};
};

} // namespace zuno::fake

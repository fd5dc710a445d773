#pragma once
// The fake server's API routes over a FakeWorld. The world must outlive the server.
#include "tests/support/FakeServer.hpp"
#include "tests/support/fake/FakeWorld.hpp"

namespace zuno::fake {

void installMessageRoutes(test::FakeServer& server, FakeWorld& world);
void installFriendRoutes(test::FakeServer& server, FakeWorld& world);
void installUserRoutes(test::FakeServer& server, FakeWorld& world);
void installGroupRoutes(test::FakeServer& server, FakeWorld& world);
void installDeviceRoutes(test::FakeServer& server, FakeWorld& world);
void installTagRoutes(test::FakeServer& server, FakeWorld& world);
void installVideoRoutes(test::FakeServer& server, FakeWorld& world);
void installMediaRoutes(test::FakeServer& server, FakeWorld& world);
void installMomentRoutes(test::FakeServer& server, FakeWorld& world);

// Every route above.
void installFakeApiRoutes(test::FakeServer& server, FakeWorld& world);

} // namespace zuno::fake

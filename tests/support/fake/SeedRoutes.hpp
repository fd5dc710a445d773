#pragma once
// The test-seeding call "test"/"seed_users": names in, a fresh token pair per name out.
#include <memory>

#include "tests/support/FakeAccountRoutes.hpp"
#include "tests/support/fake/FakeWorld.hpp"

namespace zuno::fake {

// Each named user is signed in, created first when new (user name and nickname = the name).
// With a world, a new user is made there first and the account takes the world's id, and every
// token the accounts issue is accepted by the world's routes too.
void installSeedRoutes(test::FakeServer& server, std::shared_ptr<test::FakeAccountState> accounts,
                       FakeWorld* world = nullptr);

} // namespace zuno::fake

#pragma once
// The account state (FakeAccountRoutes) in the development server's file. Its parts are small and
// changed in place by many routes, so after every change each part is brought to the file whole;
// only the entries that differ are written.
#include "tests/support/FakeAccountRoutes.hpp"

namespace zuno::fake {

class WorldStore;

// Adds what the store holds to the state; the caller holds no lock yet (the state is new).
void restoreAccounts(const WorldStore& store, test::FakeAccountState& accounts);
// Writes what changed since the last call; called with the state's lock held.
void keepAccounts(WorldStore& store, const test::FakeAccountState& accounts);

} // namespace zuno::fake

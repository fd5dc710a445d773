#pragma once
// "test"/"store_in_clear" (sender's and peer's user names, a text) is a server that lies: it
// stores the text in the clear in the two people's direct chat under the sender's name, as if the
// sender had sent it, and answers the message id. Only a signed-in user's request is answered.
// Tests install it; the development server only when started with --store-in-clear.
#include <memory>

#include "tests/support/FakeAccountRoutes.hpp"
#include "tests/support/fake/FakeWorld.hpp"

namespace zuno::fake {

void installStoreInClearRoute(test::FakeServer& server, std::shared_ptr<test::FakeAccountState> accounts, FakeWorld& world);

} // namespace zuno::fake

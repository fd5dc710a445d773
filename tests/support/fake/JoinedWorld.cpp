/*
 * Joins the account state and the API world on one server. Token pairs issued by the accounts are
 * adopted as world sessions, sessions ended in the world are ended in the accounts, and the world
 * looks e-mail addresses up there. The constructor sets up these links before it installs the
 * routes.
 */
#include "tests/support/fake/JoinedWorld.hpp"

#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"
#include "tests/support/ClaimToken.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/SeedRoutes.hpp"

namespace zuno::fake {

JoinedWorld::JoinedWorld() {
    // The counter is shared because the issuer outlives this constructor. It runs across users: a
    // first pair for user 7 ends in "refresh-7-1", and a next one for user 8 in "refresh-8-2".
    auto counter = std::make_shared<int>(0);
    // Every pair the accounts issue is a session of the world too; ending one there ends it here.
    accounts->tokenIssuer = [this, counter](std::int64_t uid, const std::string& replaced) {
        auto pair = std::pair{test::claimToken(uid), "refresh-" + std::to_string(uid) + "-" + std::to_string(++*counter)};
        world.adoptSession(pair.first, pair.second, uid, replaced);
        return pair;
    };
    // Copies the shared pointer into the callback, so the account state stays alive as long as the
    // callback does.
    world.setSessionEndObserver([accounts = accounts](const std::vector<std::string>& tokens) { accounts->endSessions(tokens); });
    world.setEmailDirectory([accounts = accounts](const std::string& email) { return accounts->userByEmail(email); });
    installFakeApiRoutes(server, world);
    test::installAccountRoutes(server, accounts);
    installSeedRoutes(server, accounts, &world);
    installProfileRoutes(server, accounts, world, avatars);
    sync.setSchema(ZunoRuntimeObjectUpdateRegistry::schema());
}

std::int64_t JoinedWorld::addUser(const std::string& username, const std::string& nickname) {
    // The world picks the id and the account takes it over. The account lock is taken only after
    // the world call has returned.
    const std::int64_t id = world.addUser(username, nickname);
    test::FakeAccount account;
    account.userID = id;
    account.username = username;
    account.nickname = nickname;
    account.email = username + "@example.test";
    std::lock_guard lock(accounts->mutex);
    accounts->users[id] = account;
    return id;
}

Tokens JoinedWorld::issueTokens(std::int64_t userID) {
    auto [access, refresh] = accounts->issueTokens(userID);
    return Tokens{access, refresh, Date::now().addingTimeInterval(86'400)};
}

} // namespace zuno::fake

// A stranger asks a person on the development server to be their friend: a fresh user signs in
// through the seeding path, finds the person by nickname and sends the request through the real
// client, so the person's app sees one pending request. Prints "requested <user id>" at the end.
// Usage: zuno_send_friend_request <server base address> <stranger's user name> <nickname to ask>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "app/App/AppEndpoints.hpp"
#include "app/App/ZunoSession.hpp"
#include "core/Network/Api/SocialRecords.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/browser/PrivateRootRun.hpp"
#include "tests/support/RunTask.hpp"

using namespace zuno;

namespace {

Task<void> ask(std::string base, std::string stranger, std::string nickname) {
    const auto authBase = AppEndpoints::authEndpoint(base);
    // Seeded alone, the stranger is nobody's friend yet.
    std::vector<std::string> names{stranger};
    auto tokens = co_await ZunoSession::fetchSeedTokens(authBase, std::move(names));
    auto session = std::make_shared<ZunoSession>(authBase, AppEndpoints::wssEndpoint(base));
    co_await session->wire(tokens.at(stranger));
    auto client = session->zuno.get();
    auto found = co_await client->searchUsers(nickname);
    std::int64_t target = 0;
    for (const auto& u : found)
        if (u.nickname == nickname) target = u.userID;
    if (!target) throw std::runtime_error("nobody is called " + nickname);
    // Built outside the co_await expression: GCC 12 mishandles a literal joined inside one.
    std::string hello = std::string("你好，我是") + stranger;
    co_await client->requestFriend(target, std::move(hello));
    session->logout();
    std::printf("requested %lld\n", static_cast<long long>(target));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zuno_send_friend_request <server base address> <stranger's user name> <nickname to ask>\n");
        return 2;
    }
    return test::runInPrivateRoot("zunora-stranger", ask(argv[1], argv[2], argv[3]), "the request failed");
}

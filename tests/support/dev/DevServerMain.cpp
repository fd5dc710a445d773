// zuno_dev_server [--port N] [--passphrase P] [--keep-world | --world FILE] [--store-in-clear]: the
// development server a developer runs beside the app. Its world lives in memory, or with
// --keep-world in the app's data root (--world: in FILE), so that a restart finds it as it was
// left; everything it prints is what a developer needs to sign in. --store-in-clear, for tests
// only, lets it lie: a signed-in caller can have it store a text in the clear in a direct chat.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Decimal.hpp"
#include "tests/support/dev/DevWorld.hpp"

// Returns 2 for a refused option and 1 when setting up the world throws. Options are read from
// left to right and the last one wins: --world a.db --keep-world uses the default file, the
// reverse order a.db.
int main(int argc, char** argv) {
    std::uint16_t port = 18090;
    std::string passphrase = zuno::dev::DevWorld::defaultPassphrase;
    std::optional<std::filesystem::path> worldFile;
    bool storeInClear = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port") {
            // Takes the next argument as the value and steps past it. When --port comes last, the
            // value is empty and parsePortNumber decides on it.
            const std::string value = i + 1 < argc ? argv[++i] : "";
            const auto given = zuno::parsePortNumber(value);
            if (!given) {
                std::fprintf(stderr, "zuno_dev_server: --port takes a port number from 0 to 65535 (0: any free port), not \"%s\"\n",
                             value.c_str());
                return 2;
            }
            port = *given;
        }
        else if (arg == "--passphrase" && i + 1 < argc) passphrase = argv[++i];
        else if (arg == "--world" && i + 1 < argc) worldFile = argv[++i];
        else if (arg == "--keep-world") worldFile = zuno::dev::DevWorld::defaultWorldFile();
        else if (arg == "--store-in-clear") storeInClear = true;
    }
    // Refused before the world is built, because the seeded users' identities are derived from the
    // passphrase.
    if (passphrase.empty()) {
        std::fprintf(stderr, "zuno_dev_server: the passphrase may not be empty\n");
        return 2;
    }
    // Static, so the lambdas below can use it without capturing it, and so it outlives the world
    // that calls them.
    static std::mutex printMutex;
    auto printCode = [](const std::string& email, const std::string& code) {
        std::lock_guard lock(printMutex);
        std::printf("e-mail code for %s: %s\n", email.c_str(), code.c_str());
        // Output to a pipe or file is buffered in blocks; without the flush a code could stay
        // unseen while someone waits to sign in.
        std::fflush(stdout);
    };
    try {
        // Throws when a kept world was seeded with another passphrase; the handler below prints
        // the reason.
        zuno::dev::DevWorld world(port, printCode, passphrase, worldFile);
        world.world().setVideoLikeObserver([](std::int64_t user, std::int64_t video) {
            std::lock_guard lock(printMutex);
            std::printf("user %lld liked video %lld\n", static_cast<long long>(user), static_cast<long long>(video));
            std::fflush(stdout);
        });
        if (storeInClear) world.serveStoreInClear();
        // Prints the server's own address instead of the option, since with port 0 the number is
        // known only after it has started.
        std::printf("zuno_dev_server listening on %s (WebSocket %s)\n", world.server().baseURL().c_str(),
                    world.server().wsURL().c_str());
        if (storeInClear) std::printf("It stores texts in the clear when asked (--store-in-clear): for tests only.\n");
        std::printf("Remote endpoint document: %s (zunora takes it from ZUNO_REMOTE_CONFIG_URL)\n",
                    world.endpointConfig().documentURL().c_str());
        if (worldFile)
            std::printf("The world is kept in %s (%s); remove the file to start afresh.\n", worldFile->c_str(),
                        world.restored() ? "as it was left" : "seeded now");
        else
            std::printf("The world lives in memory: a restart starts afresh.\n");
        std::printf("Seeded users (sign in with the e-mail address; the code is printed here when sent;\n"
                    "the passphrase that unlocks their identities is %s):\n",
                    world.passphrase().c_str());
        for (const auto& u : world.seededUsers())
            std::printf("  %-20s %s (id %lld)\n", u.email.c_str(), u.nickname.c_str(), static_cast<long long>(u.id));
        std::printf("Test sign-in providers (zunora takes them from these settings):\n");
        // Goes through pointers because providers cannot be copied. A name of "google" gives
        // ZUNO_GOOGLE_CLIENT_ID and its siblings; any other name falls to ZUNO_APPLE, so a third
        // provider would need a case of its own.
        for (const auto* p : {&world.google(), &world.apple()}) {
            std::string prefix = p->name() == "google" ? "ZUNO_GOOGLE" : "ZUNO_APPLE";
            std::printf("  %s_CLIENT_ID=%s\n  %s_AUTHORIZATION_URL=%s\n  %s_TOKEN_URL=%s\n", prefix.c_str(),
                        p->clientID().c_str(), prefix.c_str(), p->authorizationEndpoint().c_str(), prefix.c_str(),
                        p->tokenEndpoint().c_str());
        }
        // The wait below may last for hours, so everything printed so far has to go out first.
        std::fflush(stdout);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        int sig = 0;
        sigwait(&set, &sig);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zuno_dev_server: %s\n", e.what());
        return 1;
    }
    // The world was destroyed at the end of the try block, and its destructor stopped the server.
    return 0;
}

/*
 * Starts the fake server on the port given as first argument, or on 0 without one, prints its URLs
 * and blocks until SIGINT or SIGTERM arrives.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/FakeServer.hpp"

// The fake chat server for local development: zuno_fake_server [port]
int main(int argc, char** argv) {
    std::uint16_t port = argc > 1 ? static_cast<std::uint16_t>(std::stoi(argv[1])) : 0;
    zuno::test::FakeServer server(port);
    std::printf("fake server: %s (WebSocket %s)\n", server.rpcURL().c_str(), server.wsURL().c_str());
    // Piped output is buffered, and sigwait below would otherwise hold these lines back.
    std::fflush(stdout);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int sig = 0;
    sigwait(&set, &sig);
    return 0;
}

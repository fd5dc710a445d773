// A quiet WebSocket whose peer is gone must fail on its own: the system probes it after the idle
// time it was given. Read back from the kernel's table of TCP sockets.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/net/WebSocketClient.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
namespace {

using test::runTask;
using namespace std::chrono_literals;

struct SocketTimer {
    int kind = 0;         // 0 none, 1 retransmit, 2 keep-alive (or another socket timer)
    long ticksLeft = 0;   // in hundredths of a second
};

// The timer of the loopback socket connected to `peerPort` from a port other than it.
std::optional<SocketTimer> timerOfSocketTo(std::uint16_t peerPort) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer;
        fields >> slot >> local >> remote >> state >> queues >> timer;
        const auto portOf = [](const std::string& address) {
            return static_cast<std::uint16_t>(std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
        };
        if (state != "01" || portOf(remote) != peerPort) continue; // established, towards the peer
        const auto colon = timer.find(':');
        return SocketTimer{std::stoi(timer.substr(0, colon), nullptr, 16), std::stol(timer.substr(colon + 1), nullptr, 16)};
    }
    return std::nullopt;
}

TEST(WebSocketKeepAlive, AQuietConnectionIsProbedAfterTheIdleTimeItWasGiven) {
    const struct {
        const char* name;
        TcpKeepAlive keepAlive;
        int kind;
    } cases[] = {
        {"probed after 7 s", {std::chrono::seconds(7), std::chrono::seconds(2), 2}, 2},
        {"left to the system", {std::chrono::seconds(0), std::chrono::seconds(0), 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeServer server;
        WebSocketOptions options;
        options.keepAlive = c.keepAlive;
        auto connection = runTask(WebSocketConnection::connect(server.wsURL(), {}, options));
        ASSERT_TRUE(runUntil([&] { return server.openConnectionCount() == 1; }, 2s));
        const auto timer = timerOfSocketTo(server.port());
        ASSERT_TRUE(timer);
        EXPECT_EQ(timer->kind, c.kind) << timer->ticksLeft;
        if (c.kind == 2) {
            EXPECT_GT(timer->ticksLeft, 0);
            EXPECT_LE(timer->ticksLeft, 700);
        }
        connection->cancel();
        runUntilIdle();
        server.stop();
    }
}

} // namespace
} // namespace zuno

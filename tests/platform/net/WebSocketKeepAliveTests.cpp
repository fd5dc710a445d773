// A quiet WebSocket whose peer is gone must fail on its own: the system probes it after the idle
// time it was given (read back from the kernel's table of TCP sockets). One whose peer keeps it
// open but stops answering must fail too: it is pinged, and fails when no answer comes.
#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/net/NetError.hpp"
#include "platform/net/WebSocketClient.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/StallingRelay.hpp"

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

// Quiet but answering, a connection is pinged again and again and stays; gone silent (open, and
// nothing passing either way), it fails by itself long before the system's keep-alive would see
// anything wrong with it.
TEST(WebSocketSilence, AQuietConnectionThatAnswersItsPingsStaysAndOneGoneSilentFails) {
    test::FakeServer server;
    test::StallingRelay relay(server.port());
    WebSocketOptions options;
    options.silenceLimit = 1500ms;
    auto connection = runTask(WebSocketConnection::connect(relay.wsURL(), {}, options));
    ASSERT_TRUE(runUntil([&] { return server.openConnectionCount() == 1; }, 2s));

    std::exception_ptr ended;
    bool done = false;
    asio::co_spawn(mainExecutor(), connection->receive(), [&](std::exception_ptr e, WebSocketMessage) {
        ended = e;
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return server.pingsReceived() >= 2; }, 10s)) << "pinged " << server.pingsReceived();
    EXPECT_FALSE(done) << "an answered ping ended the connection";

    relay.stall();
    ASSERT_TRUE(runUntil([&] { return done; }, 10s)) << "a silent connection was kept";
    try {
        std::rethrow_exception(ended);
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind, NetError::Kind::connection) << e.what();
    } catch (...) {
        ADD_FAILURE() << "the receive ended without an error";
    }
    connection->cancel();
    runUntilIdle();
}

} // namespace
} // namespace zuno

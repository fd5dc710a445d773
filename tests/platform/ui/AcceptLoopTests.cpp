// The accept loop the web host and the frame origin share, against plain local connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/async/MainExecutor.hpp"
#include "platform/ui/AcceptLoop.hpp"
#include "tests/support/HeldConnections.hpp"

namespace zuno::ui {
namespace {

using namespace std::chrono_literals;
using tcp = asio::ip::tcp;

struct Server {
    tcp::acceptor acceptor{mainExecutor()};
    bool stopped = false;
    std::size_t openConnections = 0;
    bool loopEnded = false;
};

// A session that lasts until the peer closes its end.
Task<void> holdUntilClosed(tcp::socket sock) {
    char byte = 0;
    for (;;) {
        auto [ec, n] = co_await sock.async_read_some(asio::buffer(&byte, 1), asio::as_tuple(asio::use_awaitable));
        (void)n;
        if (ec) co_return;
    }
}

std::shared_ptr<Server> startServer(std::size_t maxConnections) {
    auto server = std::make_shared<Server>();
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    server->acceptor.open(ep.protocol());
    server->acceptor.bind(ep);
    server->acceptor.listen();
    asio::co_spawn(mainExecutor(),
                   acceptConnections(server, server->acceptor, server->stopped, server->openConnections,
                                     {maxConnections, 10ms, "test server"}, holdUntilClosed),
                   [server](std::exception_ptr) { server->loopEnded = true; });
    return server;
}

TEST(AcceptLoop, ConnectionsBeyondTheCapAreClosedAndTheCountFollowsTheSessions) {
    struct Case {
        std::size_t cap;
        std::size_t opened;
    };
    for (const auto& c : {Case{1, 1}, Case{1, 3}, Case{3, 3}, Case{2, 5}}) {
        SCOPED_TRACE(::testing::Message() << "cap " << c.cap << ", opened " << c.opened);
        auto server = startServer(c.cap);
        const std::size_t kept = std::min(c.cap, c.opened);
        {
            test::HeldConnections held(server->acceptor.local_endpoint().port());
            for (std::size_t i = 0; i < c.opened; ++i) ASSERT_TRUE(held.open());
            // The last one is the first to be closed when any is.
            EXPECT_TRUE(runUntil(
                [&] { return server->openConnections == kept && held.closedByHost(c.opened - 1) == (c.opened > kept); },
                5s));
            for (std::size_t i = 0; i < c.opened; ++i) EXPECT_EQ(held.closedByHost(i), i >= kept) << "connection " << i;
            EXPECT_EQ(server->openConnections, kept);
        }
        EXPECT_TRUE(runUntil([&] { return server->openConnections == 0; }, 5s)) << "each ended session is counted off";

        // Room again once the sessions ended.
        test::HeldConnections again(server->acceptor.local_endpoint().port());
        ASSERT_TRUE(again.open());
        EXPECT_TRUE(runUntil([&] { return server->openConnections == 1; }, 5s));
        EXPECT_FALSE(again.closedByHost(0));
        again.closeAll();

        server->stopped = true;
        server->acceptor.close();
        EXPECT_TRUE(runUntil([&] { return server->loopEnded; }, 5s)) << "closing the acceptor ends the loop";
    }
}

} // namespace
} // namespace zuno::ui

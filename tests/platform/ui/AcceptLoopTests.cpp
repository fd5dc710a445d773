// The accept loop the web host and the frame origin share, against plain local connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "platform/async/MainExecutor.hpp"
#include "platform/ui/AcceptLoop.hpp"
#include "tests/support/HeldConnections.hpp"

namespace zuno::ui {
namespace {

using namespace std::chrono_literals;
using tcp = asio::ip::tcp;

const std::string kAdmitted = "GET /in/page HTTP/1.1\r\n";

struct Server {
    tcp::acceptor acceptor{mainExecutor()};
    bool stopped = false;
    std::size_t openConnections = 0;
    bool loopEnded = false;
    std::vector<std::string> heads;  // what each session was handed of its first request

    unsigned short port() const { return acceptor.local_endpoint().port(); }
};

// A session that answers with what it was handed, then lasts until the peer closes its end.
Task<void> echoHeadUntilClosed(std::shared_ptr<Server> server, tcp::socket sock, std::string head) {
    server->heads.push_back(head);
    auto [wec, wn] = co_await asio::async_write(sock, asio::buffer(head), asio::as_tuple(asio::use_awaitable));
    (void)wn;
    if (wec) co_return;
    char byte = 0;
    for (;;) {
        auto [ec, n] = co_await sock.async_read_some(asio::buffer(&byte, 1), asio::as_tuple(asio::use_awaitable));
        (void)n;
        if (ec) co_return;
    }
}

std::shared_ptr<Server> startServer(AcceptLimits limits) {
    auto server = std::make_shared<Server>();
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    server->acceptor.open(ep.protocol());
    server->acceptor.bind(ep);
    server->acceptor.listen();
    std::weak_ptr<Server> weak = server;
    asio::co_spawn(mainExecutor(),
                   acceptConnections(
                       server, server->acceptor, server->stopped, server->openConnections, std::move(limits),
                       [](std::string_view target) { return target.starts_with("/in/"); },
                       [weak](tcp::socket sock, std::string head) { return echoHeadUntilClosed(weak.lock(), std::move(sock), std::move(head)); }),
                   [server](std::exception_ptr) { server->loopEnded = true; });
    return server;
}

AcceptLimits limits(std::size_t maxConnections, std::size_t maxWaiting = 64, std::chrono::milliseconds admission = 5s) {
    return AcceptLimits{.maxConnections = maxConnections, .maxWaiting = maxWaiting, .admissionTimeout = admission,
                        .retryDelay = 10ms, .logName = "test server", .refusal = "403 Forbidden"};
}

void stop(Server& server) {
    server.stopped = true;
    server.acceptor.close();
    EXPECT_TRUE(runUntil([&] { return server.loopEnded; }, 5s)) << "closing the acceptor ends the loop";
}

TEST(AcceptLoop, AdmittedConnectionsBeyondTheCapAreClosedAndTheCountFollowsTheSessions) {
    struct Case {
        std::size_t cap;
        std::size_t opened;
    };
    for (const auto& c : {Case{1, 1}, Case{1, 3}, Case{3, 3}, Case{2, 5}}) {
        SCOPED_TRACE(::testing::Message() << "cap " << c.cap << ", opened " << c.opened);
        auto server = startServer(limits(c.cap));
        const std::size_t kept = std::min(c.cap, c.opened);
        {
            test::HeldConnections held(server->port());
            for (std::size_t i = 0; i < c.opened; ++i) {
                ASSERT_TRUE(held.open());
                ASSERT_TRUE(held.send(i, kAdmitted));
                // One at a time: which ones are let in is the order they asked.
                ASSERT_TRUE(runUntil([&] { return server->openConnections == std::min(i + 1, kept) && (i < kept || held.closedByHost(i)); }, 5s));
            }
            for (std::size_t i = 0; i < c.opened; ++i) {
                if (i < kept) {
                    EXPECT_EQ(held.received(i), kAdmitted) << "the session is handed what was read of its request";
                }
                EXPECT_EQ(held.closedByHost(i), i >= kept) << "connection " << i;
            }
            EXPECT_EQ(server->openConnections, kept);
        }
        EXPECT_TRUE(runUntil([&] { return server->openConnections == 0; }, 5s)) << "each ended session is counted off";

        // Room again once the sessions ended.
        test::HeldConnections again(server->port());
        ASSERT_TRUE(again.open());
        ASSERT_TRUE(again.send(0, kAdmitted));
        EXPECT_TRUE(runUntil([&] { return server->openConnections == 1; }, 5s));
        EXPECT_FALSE(again.closedByHost(0));
        again.closeAll();
        stop(*server);
    }
}

// A connection that is not let in never counts against the cap: one that sends nothing, or a
// request line a byte at a time, is closed when its time is up; a refused one is answered and
// closed; a request line in pieces, or after empty lines, is still one.
TEST(AcceptLoop, ConnectionsNotLetInAreClosedWithoutTakingTheCap) {
    auto server = startServer(limits(1, 64, 150ms));
    test::HeldConnections held(server->port());
    enum { idle, slow, refused, pieces, afterEmptyLines };
    for (int i = 0; i <= afterEmptyLines; ++i) ASSERT_TRUE(held.open());
    ASSERT_TRUE(held.send(refused, "GET /out/page HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(held.send(pieces, "GET /in"));
    ASSERT_TRUE(held.send(afterEmptyLines, "\r\n\r\nGET /in/x HTTP/1.1\r\n"));
    const std::string slowLine = "GET /in/slowly HTTP/1.1\r\n";
    std::size_t sent = 0;
    const auto start = std::chrono::steady_clock::now();
    // The slow one's line takes longer than the time it has.
    while (!held.closedByHost(slow) && sent < slowLine.size()) {
        if (!held.send(slow, slowLine.substr(sent++, 1))) {
            // The host closed it between the look and the send.
            EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms) << "closed before its time";
            break;
        }
        runUntil([] { return false; }, 20ms);
        if (sent == 3) {
            ASSERT_TRUE(held.send(pieces, "/x HTTP/1.1\r\n"));
        }
    }
    EXPECT_LT(sent, slowLine.size()) << "the slow sender is closed before its line is whole";
    EXPECT_TRUE(runUntil([&] { return held.closedByHost(idle); }, 5s)) << "the idle one is closed";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms) << "not before its time";
    const std::string answer = held.received(refused);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 403 Forbidden\r\n")) << answer;
    EXPECT_TRUE(runUntil([&] { return held.closedByHost(refused); }, 5s)) << "the refused one is closed";
    // The cap of one: the first of the two admitted ones is in, the other closed.
    EXPECT_TRUE(runUntil([&] { return server->openConnections == 1 && held.closedByHost(afterEmptyLines) != held.closedByHost(pieces); }, 5s));
    held.closeAll();
    EXPECT_TRUE(runUntil([&] { return server->openConnections == 0; }, 5s));
    stop(*server);
}

// The connections waiting to be let in have a room of their own: one more closes the oldest, so
// a flood of them cannot take the descriptors the page needs.
TEST(AcceptLoop, ANewWaitingConnectionClosesTheOldestWhenTheRoomIsFull) {
    auto server = startServer(limits(4, 3));
    test::HeldConnections held(server->port());
    for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(held.open());
    runUntil([] { return false; }, 50ms);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(held.closedByHost(i)) << "room for three";
    ASSERT_TRUE(held.open());
    EXPECT_TRUE(runUntil([&] { return held.closedByHost(0); }, 5s)) << "the oldest makes room";
    EXPECT_FALSE(held.closedByHost(1));
    // The newest is let in as ever.
    ASSERT_TRUE(held.send(3, kAdmitted));
    EXPECT_TRUE(runUntil([&] { return server->openConnections == 1; }, 5s));
    // Let in, it waits no more: another fits beside the two still waiting.
    ASSERT_TRUE(held.open());
    runUntil([] { return false; }, 50ms);
    EXPECT_FALSE(held.closedByHost(1));
    EXPECT_FALSE(held.closedByHost(3));
    EXPECT_FALSE(held.closedByHost(4));
    held.closeAll();
    stop(*server);
}

TEST(AcceptLoop, RequestTargets) {
    struct Case {
        const char* line;
        std::optional<std::string_view> target;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"GET /a/b HTTP/1.1", "/a/b"},
             {"GET /a/b?c=d HTTP/1.1\r", "/a/b?c=d"},
             {"POST /x/upload/3 HTTP/1.0", "/x/upload/3"},
             {"GET / HTTP/1.1", "/"},
             {"GET /a/b", std::nullopt},
             {"GET  /a HTTP/1.1", std::nullopt},
             {" /a HTTP/1.1", std::nullopt},
             {"get /a HTTP/1.1", std::nullopt},
             {"GET /a SMTP/1.1", std::nullopt},
             {"GET /a HTTP/1.1 extra", std::nullopt},
             {"", std::nullopt},
         })
        EXPECT_EQ(requestTarget(c.line), c.target) << c.line;
}

} // namespace
} // namespace zuno::ui

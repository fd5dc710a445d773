// The web host against a local process that opens connections until it or the host runs out.
#include <cerrno>

#include "tests/platform/ui/WebHostFixture.hpp"
#include "tests/support/ConnectionFlood.hpp"
#include "tests/support/HeldConnections.hpp"
#include "tests/support/LocalGet.hpp"

namespace zuno::test::webhost {
namespace {

struct ConnectionsFixture : Fixture {
    // Serves the screen anew with other options.
    void serveWith(const WebHost::Options& o) {
        web.reset();
        web = std::make_unique<WebHost>(*host, o);
        port = web->start();
    }
    // A header not whole within a short time ends its connection.
    static WebHost::Options shortHeaderTime() {
        WebHost::Options o = options();
        o.headerTimeout = 300ms;
        return o;
    }
    // Opens the page's WebSocket and takes the first redraw.
    bool pageSocketOpens() {
        bool opened = false;
        client([&]() -> Task<void> {
            WebSocket ws(co_await asio::this_coro::executor);
            beast::get_lowest_layer(ws).expires_after(5s);
            auto ec = co_await connect(ws, base() + "ws", hostHeader(), ownOrigin());
            if (ec) co_return;
            beast::flat_buffer b;
            auto [rec, n] = co_await ws.async_read(b, asio::as_tuple(asio::use_awaitable));
            (void)n;
            opened = !rec && beast::buffers_to_string(b.data()).find("\"full\"") != std::string::npos;
        });
        return opened;
    }
    // Loads the page on a fresh connection; false when no answer came within a few seconds.
    bool pageLoads() {
        int status = 0;
        client([&]() -> Task<void> { status = co_await test::localGetStatus(port, base(), hostHeader()); });
        return status == 200;
    }
};

TEST_F(ConnectionsFixture, KeepsAcceptingAfterTheDescriptorsRanOut) {
    ASSERT_TRUE(pageLoads());
    {
        HeldConnections held(port);
        DescriptorLimit limit(openDescriptors() + 16);
        // Every descriptor goes to a connection the host has not accepted yet, so its accept fails.
        while (held.open()) {
        }
        ASSERT_GT(held.size(), 0u);
        ASSERT_EQ(errno, EMFILE);
        runUntil([] { return false; }, 50ms);
        held.closeAll();
        limit.restore();
    }
    EXPECT_TRUE(pageLoads()) << "the page must load again once the connections are gone";
    EXPECT_TRUE(pageLoads());
}

// Connections that carry the secret are capped; those that do not never count.
TEST_F(ConnectionsFixture, OnlyConnectionsWithTheSecretAreCapped) {
    HeldConnections held(port);
    const std::size_t cap = WebHost::Options{}.maxConnections;
    for (std::size_t i = 0; i <= cap; ++i) {
        ASSERT_TRUE(held.open());
        ASSERT_TRUE(held.send(i, "GET " + base() + " HTTP/1.1\r\n"));
    }
    EXPECT_TRUE(runUntil([&] { return held.closedByHost(cap); }, 5s)) << "the connection beyond the cap is closed";
    EXPECT_FALSE(held.closedByHost(0)) << "those within the cap stay open";
    EXPECT_FALSE(held.closedByHost(cap - 1));
    held.closeAll();
    EXPECT_TRUE(runUntil([&] { return pageLoads(); }, 5s));
}

// A local process holds a thousand idle connections and 64 that send a request line a byte at a
// time, opening each again as the host closes it: the page loads every time meanwhile.
TEST_F(ConnectionsFixture, ThePageLoadsWhileIdleAndSlowConnectionsAreHeld) {
    WebHost::Options o = options();
    o.admissionTimeout = 250ms;
    serveWith(o);
    ASSERT_TRUE(pageLoads());

    ConnectionFlood flood(port, 1000, 64, 20ms);
    ASSERT_TRUE(runUntil([&] { return flood.connected() >= 1064; }, 10s)) << flood.connected() << " connected";
    for (int load = 0; load < 10; ++load) {
        // Those the host closed a moment ago are opened again first.
        ASSERT_TRUE(runUntil([&] { return flood.connected() >= 1000; }, 10s)) << flood.connected() << " held before load " << load;
        EXPECT_TRUE(pageLoads()) << "load " << load;
        EXPECT_TRUE(pageSocketOpens()) << "load " << load;
        runUntil([] { return false; }, 50ms);
    }
    EXPECT_TRUE(runUntil([&] { return flood.closedByServer() >= 1064; }, 10s))
        << "each connection without the secret is closed when its time is up (" << flood.closedByServer() << " so far)";
    flood.stop();
}

// The provider's callback comes without the secret, so it is let in only while a sign-in is under
// way and with that sign-in's state; others are answered at once. Stalled callbacks, however
// many, keep no page out, and one with the state holds its place only for the header's time.
TEST_F(ConnectionsFixture, StalledCallbacksLeaveThePageLoading) {
    const WebHost::Options o = shortHeaderTime();
    serveWith(o);

    HeldConnections held(port);
    const std::size_t stalled = 200;
    for (std::size_t i = 0; i < stalled; ++i) {
        ASSERT_TRUE(held.open());
        ASSERT_TRUE(held.send(i, i % 2 ? "GET /oauth/callback?code=c&state=guess HTTP/1.1\r\n" : "GET /oauth/callback HTTP/1.1\r\n"));
    }
    for (int load = 0; load < 3; ++load) EXPECT_TRUE(pageLoads()) << "with no sign-in under way, load " << load;
    std::vector<std::string> answers(stalled);
    const auto answered = [&](std::size_t i) {
        answers[i] += held.received(i);
        return answers[i].starts_with("HTTP/1.1 400");
    };
    EXPECT_TRUE(runUntil([&] { return answered(0) && answered(stalled - 1); }, 5s)) << "each is answered without being let in";
    held.closeAll();

    // A sign-in under way: a callback with another state is still answered at once; those with its
    // state are let in, and a header that does not come whole ends its connection.
    auto presenter = webAuthenticationPresenter();
    bool signInEnded = false;
    client([&]() -> Task<void> {
        WebSocket ws(co_await asio::this_coro::executor);
        EXPECT_FALSE(co_await connect(ws, base() + "ws", hostHeader(), ownOrigin()));
        co_await readJson(ws);
        asio::co_spawn(mainExecutor(), presenter->authenticate("https://id.example.com/authorize", "st-9"),
                       [&](std::exception_ptr, std::string) { signInEnded = true; });
        EXPECT_EQ((co_await readJson(ws))["t"], "signin");
        co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
    });
    const std::size_t cap = o.maxConnections;
    for (std::size_t i = 0; i < cap; ++i) {
        ASSERT_TRUE(held.open());
        ASSERT_TRUE(held.send(i, "GET /oauth/callback?code=c&state=st-9 HTTP/1.1\r\n"));
    }
    ASSERT_TRUE(held.open());
    ASSERT_TRUE(held.send(cap, "GET /oauth/callback?code=c&state=st-8 HTTP/1.1\r\n"));
    std::string other;
    EXPECT_TRUE(runUntil([&] { return (other += held.received(cap)).starts_with("HTTP/1.1 400"); }, 5s));
    EXPECT_TRUE(runUntil([&] { return held.closedByHost(0) && held.closedByHost(cap - 1); }, 5s))
        << "a header not whole within its time ends its connection";
    EXPECT_EQ(held.received(0), "") << "one with its state was let in, not answered at once";
    EXPECT_TRUE(pageLoads());
    EXPECT_FALSE(signInEnded) << "no callback completed the sign-in";
    web->stop();
    EXPECT_TRUE(runUntil([&] { return signInEnded; }, 5s));
}

// Connections with the secret that never finish a header are closed when their time is up, so the
// page gets its places back.
TEST_F(ConnectionsFixture, AHeaderNotWholeInItsTimeEndsItsConnection) {
    const WebHost::Options o = shortHeaderTime();
    serveWith(o);

    HeldConnections held(port);
    for (std::size_t i = 0; i < o.maxConnections; ++i) {
        ASSERT_TRUE(held.open());
        ASSERT_TRUE(held.send(i, "GET " + base() + " HTTP/1.1\r\nHost: " + hostHeader() + "\r\n"));
    }
    EXPECT_TRUE(runUntil([&] { return held.closedByHost(0) && held.closedByHost(o.maxConnections - 1); }, 5s));
    EXPECT_TRUE(pageLoads());
    EXPECT_TRUE(pageSocketOpens());
}

// A kept connection idle between two requests for longer than a header's time still serves the
// next one: closing it early would race the browser's next request on it.
TEST_F(ConnectionsFixture, AKeptConnectionIdleBetweenRequestsServesTheNext) {
    serveWith(shortHeaderTime());
    HeldConnections held(port);
    ASSERT_TRUE(held.open());
    const std::string request = "GET " + base() + " HTTP/1.1\r\nHost: " + hostHeader() + "\r\n\r\n";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first request" : "after an idle time of three header times");
        ASSERT_TRUE(held.send(0, request));
        std::string got;
        EXPECT_TRUE(runUntil([&] { return (got += held.received(0)).find("HTTP/1.1 200") != std::string::npos; }, 5s));
        const auto idleUntil = std::chrono::steady_clock::now() + 900ms;
        runUntil([&] { return std::chrono::steady_clock::now() >= idleUntil; }, 2s);
        EXPECT_FALSE(held.closedByHost(0));
    }
}

} // namespace
} // namespace zuno::test::webhost

// The web host against a local process that opens connections until it or the host runs out.
#include <cerrno>

#include "tests/platform/ui/WebHostFixture.hpp"
#include "tests/support/HeldConnections.hpp"

namespace zuno::test::webhost {
namespace {

struct ConnectionsFixture : Fixture {
    // Loads the page on a fresh connection; false when no answer came within a few seconds.
    bool pageLoads() {
        bool loaded = false;
        client([&]() -> Task<void> {
            beast::tcp_stream s(co_await asio::this_coro::executor);
            s.expires_after(5s);
            auto [cec] = co_await s.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                                  asio::as_tuple(asio::use_awaitable));
            if (cec) co_return;
            http::request<http::string_body> req{http::verb::get, base(), 11};
            req.set(http::field::host, hostHeader());
            auto [wec, w] = co_await http::async_write(s, req, asio::as_tuple(asio::use_awaitable));
            (void)w;
            if (wec) co_return;
            beast::flat_buffer b;
            http::response<http::string_body> res;
            auto [rec, r] = co_await http::async_read(s, b, res, asio::as_tuple(asio::use_awaitable));
            (void)r;
            loaded = !rec && res.result() == http::status::ok;
        });
        return loaded;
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

TEST_F(ConnectionsFixture, OpenConnectionsAreCapped) {
    HeldConnections held(port);
    const std::size_t cap = WebHost::Options{}.maxConnections;
    for (std::size_t i = 0; i <= cap; ++i) ASSERT_TRUE(held.open());
    EXPECT_TRUE(runUntil([&] { return held.closedByHost(cap); }, 5s)) << "the connection beyond the cap is closed";
    EXPECT_FALSE(held.closedByHost(0)) << "those within the cap stay open";
    EXPECT_FALSE(held.closedByHost(cap - 1));
    held.closeAll();
    EXPECT_TRUE(pageLoads());
}

} // namespace
} // namespace zuno::test::webhost

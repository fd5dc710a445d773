// The fake server as the development server runs it: a local process may reach it, wear it
// down or point a foreign host name at it.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/net/HttpClient.hpp"
#include "platform/net/NetError.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/HeldConnections.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno::test {
namespace {

using namespace std::chrono_literals;

struct DevelopmentServerTest : ::testing::Test {
    DevelopmentServerTest() {
        server.handleHttp("/hello", [](const FakeHttpRequest&) { return FakeReply::http(200, bytesOf("hi")); });
    }

    // The status of a GET of "/hello" with this Host header; 0 when no answer came in a few seconds.
    int statusWithHost(const std::string& host) {
        HttpRequest request;
        request.url = server.baseURL() + "hello";
        if (!host.empty()) request.headers = {{"Host", host}};
        HttpOptions options;
        options.timeout = 5s;
        try {
            return runTask(performHttp(request, options)).status;
        } catch (const NetError&) {
            return 0;
        }
    }
    int status() { return statusWithHost(""); }

    FakeServer server;
};

TEST_F(DevelopmentServerTest, KeepsAcceptingAfterTheDescriptorsRanOut) {
    ASSERT_EQ(status(), 200);
    // The answer's last steps on the server's thread (its write's state freed) finish before the
    // table fills: under the sanitizers every such step needs a descriptor of its own to check it.
    ASSERT_TRUE(runUntil([&] { return server.servingCount() == 0; }, 2s));
    {
        HeldConnections held(server.port());
        DescriptorLimit limit(openDescriptors() + 16);
        while (held.open()) {
        }
        ASSERT_EQ(errno, EMFILE);
        // The server's thread meets the full table while the limit holds.
        std::this_thread::sleep_for(50ms);
        held.closeAll();
        limit.restore();
    }
    EXPECT_EQ(status(), 200) << "the server must answer again once the connections are gone";
    EXPECT_EQ(status(), 200);
}

TEST_F(DevelopmentServerTest, OnlyItsOwnHostNamesGetIn) {
    const auto port = std::to_string(server.port());
    const struct {
        std::string host;
        int status;
    } cases[] = {
        {"127.0.0.1:" + port, 200},
        {"127.0.0.1", 200},
        {"localhost:" + port, 200},
        {"localhost", 200},
        {"[::1]:" + port, 200},
        // A foreign name that resolves here (DNS rebinding) reaches nothing.
        {"evil.example:" + port, 403},
        {"evil.example", 403},
        {"127.0.0.1.evil.example:" + port, 403},
        {"localhost.evil.example", 403},
        {"127.0.0.1:1", 403},
        {"127.0.0.1:" + port + "0", 403},
        {"127.0.0.2:" + port, 403},
    };
    for (const auto& c : cases) EXPECT_EQ(statusWithHost(c.host), c.status) << c.host;
}

TEST_F(DevelopmentServerTest, IdleConnectionsAreClosed) {
    server.setIdleTimeout(100ms);
    HeldConnections held(server.port());
    ASSERT_TRUE(held.open());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!held.closedByHost(0) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(held.closedByHost(0)) << "a connection that sends nothing is closed";
    EXPECT_EQ(status(), 200);
}

TEST_F(DevelopmentServerTest, TheRequestLogIsBounded) {
    server.setRequestLogLimits(8, 3 * 1024 * 1024);
    const Bytes body(1024 * 1024, 'x');
    for (int i = 0; i < 12; ++i) {
        HttpRequest put{"PUT", server.baseURL() + "hello/" + std::to_string(i), {}, body};
        ASSERT_EQ(runTask(performHttp(put)).status, 200);
    }
    const auto kept = server.receivedHttp();
    std::size_t bytes = 0;
    for (const auto& r : kept) bytes += r.body.size();
    EXPECT_LE(bytes, 3u * 1024 * 1024);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back().target, "/hello/11") << "the newest requests are the ones kept";

    for (int i = 0; i < 12; ++i) ASSERT_EQ(status(), 200);
    EXPECT_LE(server.receivedHttp().size(), 8u);
}

} // namespace
} // namespace zuno::test

// The frame origin against a local process that holds connections to it without asking for a
// mounted site.
#include <gtest/gtest.h>

#include "platform/async/MainExecutor.hpp"
#include "platform/ui/FrameOrigin.hpp"
#include "tests/support/ConnectionFlood.hpp"
#include "tests/support/HeldConnections.hpp"
#include "tests/support/LocalGet.hpp"

namespace zuno::ui {
namespace {

using namespace std::chrono_literals;

// The mounted site's page on a fresh connection; its status, 0 when none came.
int fetchStatus(unsigned short port, const std::string& target) {
    int status = 0;
    bool done = false;
    asio::co_spawn(mainExecutor(), test::localGetStatus(port, target, "127.0.0.1:" + std::to_string(port)),
                   [&](std::exception_ptr, int s) {
                       status = s;
                       done = true;
                   });
    EXPECT_TRUE(runUntil([&] { return done; }, 10s));
    return status;
}

struct FrameOriginConnections : ::testing::Test {
    static FrameOrigin::Options options() {
        FrameOrigin::Options o;
        o.admissionTimeout = 200ms;
        return o;
    }
    std::shared_ptr<FrameOrigin> origin = std::make_shared<FrameOrigin>(options());
    unsigned short port = origin->start();
    FrameOrigin::Mount mount = origin->mount([](std::string_view) { return FrameAnswer{200, {{"Content-Type", "text/html"}}, "<p>mini</p>"}; });
    std::string page = mount.prefix() + "index.html";
    ~FrameOriginConnections() override { origin->stop(); }
};

// Far more idle and slow connections than its cap of 32: a mounted site's page loads every time.
TEST_F(FrameOriginConnections, AMountedSiteLoadsWhileIdleAndSlowConnectionsAreHeld) {
    test::ConnectionFlood flood(port, 300, 16, 20ms);
    ASSERT_TRUE(runUntil([&] { return flood.connected() >= 316; }, 10s)) << flood.connected() << " connected";
    for (int load = 0; load < 10; ++load) {
        EXPECT_EQ(fetchStatus(port, page), 200) << "load " << load;
        runUntil([] { return false; }, 30ms);
    }
    EXPECT_TRUE(runUntil([&] { return flood.closedByServer() >= 316; }, 10s)) << flood.closedByServer() << " closed";
}

// A request line for no mounted site is answered "not found" and closed before its headers.
TEST_F(FrameOriginConnections, ARequestForNoSiteIsAnsweredAndClosed) {
    test::HeldConnections held(port);
    ASSERT_TRUE(held.open());
    ASSERT_TRUE(held.send(0, "GET /0123456789abcdef0123456789abcdef/index.html HTTP/1.1\r\n"));
    std::string answer;
    ASSERT_TRUE(runUntil([&] { return (answer += held.received(0)).find("\r\n\r\n") != std::string::npos; }, 5s));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 Not Found\r\n")) << answer;
    EXPECT_TRUE(runUntil([&] { return held.closedByHost(0); }, 5s));
    EXPECT_EQ(fetchStatus(port, page), 200);
}

} // namespace
} // namespace zuno::ui

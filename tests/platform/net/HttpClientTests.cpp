#include <gtest/gtest.h>

#include "platform/net/HttpClient.hpp"
#include "platform/net/NetError.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
namespace {

using test::runTask;

// A caller that checked where a name leads connects there, not wherever the name leads later.
TEST(HttpClient, ConnectsToTheGivenAddressesInsteadOfResolvingTheHost) {
    test::FakeServer server;
    server.handleHttp("/hello", [](const test::FakeHttpRequest&) { return test::FakeReply::http(200, bytesOf("hi")); });
    const std::string url = "http://no-such-host.invalid:" + std::to_string(server.port()) + "/hello";

    // The server at the given address answers; it turns away a request whose "Host" is not its
    // own loopback name, which shows that the name travelled unchanged.
    const auto answer = runTask(performHttp({"GET", url, {}, {}}, HttpOptions{.timeout = std::chrono::seconds(5), .addresses = {"127.0.0.1"}}));
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.body, bytesOf("forbidden"));
    const std::string local = "http://localhost:" + std::to_string(server.port()) + "/hello";
    const auto served = runTask(performHttp({"GET", local, {}, {}}, HttpOptions{.timeout = std::chrono::seconds(5), .addresses = {"127.0.0.1"}}));
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, bytesOf("hi"));
    ASSERT_EQ(server.receivedHttp().size(), 1u);
    EXPECT_EQ(server.receivedHttp()[0].target, "/hello");

    for (const auto& addresses : {std::vector<std::string>{}, std::vector<std::string>{"not-an-address"}}) {
        SCOPED_TRACE(addresses.empty() ? "resolved" : addresses[0]);
        try {
            runTask(performHttp({"GET", url, {}, {}}, HttpOptions{.timeout = std::chrono::seconds(5), .addresses = addresses}));
            ADD_FAILURE() << "answered";
        } catch (const NetError& e) {
            EXPECT_EQ(e.kind, NetError::Kind::connection);
        }
    }
    EXPECT_EQ(server.receivedHttp().size(), 1u);
    server.stop();
}

} // namespace
} // namespace zuno

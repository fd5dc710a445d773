/*
 * Pins down how a URL becomes an Endpoint and how the HTTP and WebSocket clients use the result.
 * Two tables drive Endpoint::parse directly, one for the loopback decision and one for the split
 * into TLS flag, host, port, target and Host header. The last two tests go through the clients:
 * one sends real requests to a FakeServer and looks at the host it received, the other expects a
 * bearer header on an unencrypted URL to be refused when the host is not loopback. Refusals are
 * compared by NetError kind, so message wording may change freely.
 */
#include <gtest/gtest.h>

#include "platform/net/Endpoint.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/NetError.hpp"
#include "platform/net/WebSocketClient.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"

using namespace zuno;
using namespace zuno::test;

namespace {

// Turns a throw into a value, so a refusal fits in one EXPECT_EQ. Only NetError is caught; another
// exception type passes through and fails the test.
NetError::Kind failureKind(auto&& f) {
    try {
        f();
    } catch (const NetError& e) {
        return e.kind;
    }
    // Reached only when f returned normally. The failure has to be recorded here because the kind
    // returned next is a mere filler, and a caller expecting Kind::connection would otherwise
    // pass.
    ADD_FAILURE() << "no NetError";
    return NetError::Kind::connection;
}

} // namespace

TEST(Endpoint, LoopbackIsDecidedFromTheParsedAddress) {
    // A remote URL parses and answers false to isLoopback, while a refused one never yields an
    // Endpoint at all, so the two need separate outcomes.
    enum Outcome { loopback, remote, refused };
    struct Case {
        const char* url;
        Outcome outcome;
    };
    const Case cases[] = {
        {"http://127.0.0.1:18090/v1/rpc", loopback},
        {"ws://127.255.3.4/v1/im/connect", loopback},
        {"http://localhost:8080/", loopback},
        {"http://[::1]:9000/", loopback},
        {"http://[0:0:0:0:0:0:0:1]/", loopback},
        // Names that only look like loopback addresses.
        {"http://127.attacker.example/", remote},
        {"http://127.1/", remote},
        {"http://2130706433/", remote},
        {"http://0x7f.0.0.1/", remote},
        {"http://127%2E0%2E0%2E1/", remote},
        {"http://localhost.attacker.example/", remote},
        {"http://localhostx/", remote},
        // A name that starts with a whole IPv4 literal is no address either; the URL parser would
        // split it into an address and a path, so it is refused outright.
        {"http://127.0.0.1.attacker.example/", refused},
        {"http://127.0.0.1./", refused},
        {"http://127.0.0.1x/", refused},
        // The loopback text sits outside the host.
        {"http://127.0.0.1@attacker.example/", remote},
        {"http://attacker.example/127.0.0.1", remote},
        {"http://attacker.example?h=localhost", remote},
        // Other addresses.
        {"http://128.0.0.1/", remote},
        {"http://10.0.0.1/", remote},
        {"http://[::2]/", remote},
        {"http://example.com/", remote},
    };
    for (const auto& c : cases) {
        if (c.outcome == refused) {
            EXPECT_EQ(failureKind([&] { Endpoint::parse(c.url); }), NetError::Kind::invalidURL) << c.url;
        } else {
            EXPECT_EQ(Endpoint::parse(c.url).isLoopback(), c.outcome == loopback) << c.url;
        }
    }
}

TEST(Endpoint, PartsOfAnAddress) {
    struct Case {
        const char* url;
        bool tls;
        const char* host;
        const char* port;
        const char* target;
        const char* hostHeader; // the port only where it is not the scheme's default
    };
    // An empty port falls back to the scheme's default, and leading zeros are dropped, so 00080
    // becomes 80 and then vanishes from the Host header. The default is judged per scheme: 443
    // stays visible under http, as 80 does under https. IPv6 brackets are stripped from the host
    // and put back in the header.
    const Case cases[] = {
        {"https://h.example/a/b?x=1", true, "h.example", "443", "/a/b?x=1", "h.example"},
        {"WSS://h.example", true, "h.example", "443", "/", "h.example"},
        {"ws://h.example:81/c", false, "h.example", "81", "/c", "h.example:81"},
        {"http://h.example:/c", false, "h.example", "80", "/c", "h.example"},
        {"http://[::1]:7/", false, "::1", "7", "/", "[::1]:7"},
        {"https://[::1]/", true, "::1", "443", "/", "[::1]"},
        {"http://h.example:65535/", false, "h.example", "65535", "/", "h.example:65535"},
        {"http://h.example:00080/", false, "h.example", "80", "/", "h.example"},
        {"http://h.example:443/", false, "h.example", "443", "/", "h.example:443"},
        {"https://127.0.0.1:80/", true, "127.0.0.1", "80", "/", "127.0.0.1:80"},
        {"https://h.example:443/", true, "h.example", "443", "/", "h.example"},
    };
    for (const auto& c : cases) {
        auto e = Endpoint::parse(c.url);
        EXPECT_EQ(e.tls, c.tls) << c.url;
        EXPECT_EQ(e.host, c.host) << c.url;
        EXPECT_EQ(e.port, c.port) << c.url;
        EXPECT_EQ(e.target, c.target) << c.url;
        EXPECT_EQ(e.hostHeader(), c.hostHeader) << c.url;
    }
    // Ports must lie in 1 to 65535. Cut to 16 bits, 65537 would pass as port 1, so these rows
    // catch a parser that wraps. The last port has the value 80 but is still refused: leading
    // zeros are not accepted without limit.
    for (const char* bad : {"ftp://h.example/", "http:///x", "not a url", "http://h.example:0/", "http://h.example:65536/",
                            "http://h.example:65537/", "http://h.example:99999/", "http://h.example:99999999999/",
                            "http://h.example:000000000000000000000080/"})
        EXPECT_EQ(failureKind([&] { Endpoint::parse(bad); }), NetError::Kind::invalidURL) << bad;
}

// A server behind a port of its own is named with that port, as HTTP/1.1 asks.
TEST(Endpoint, TheHttpClientSendsHostWithAPortThatIsNotTheDefault) {
    FakeServer server;
    server.handleHttp("/probe", [](const FakeHttpRequest&) { return FakeReply::http(204); });
    const std::string port = std::to_string(server.port());
    // Both spellings reach the same server, and the header must repeat the one in the URL, not the
    // address it resolved to.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        const auto response = runTask(performHttp({"GET", "http://" + host + ":" + port + "/probe", {}, {}}));
        EXPECT_EQ(response.status, 204);
        const auto received = server.receivedHttp();
        // Has to stop the test here, because back() on an empty list is undefined.
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back().host, host + ":" + port);
    }
}

// A bearer never leaves in the clear for a host that only looks local.
TEST(Endpoint, CredentialsToALookalikeHostAreRefusedBeforeConnecting) {
    const HeaderList bearer{{"Authorization", "Bearer secret"}};
    // The kind shows the order of the checks: a client that tried the lookup first would be
    // expected to report Kind::connection for this name.
    EXPECT_EQ(failureKind([&] { runTask(performHttp({"POST", "http://127.attacker.example/v1/rpc", bearer, {}})); }),
              NetError::Kind::insecureCredentials);
    EXPECT_EQ(failureKind([&] { runTask(WebSocketConnection::connect("ws://127.attacker.example/v1/im/connect", bearer)); }),
              NetError::Kind::insecureCredentials);
}

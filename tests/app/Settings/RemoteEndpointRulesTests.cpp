/*
 * Checks the endpoint rules that need no server: decoding the remote document, mapping its
 * environment to a kind, deciding which entries are allowed, formatting the texts shown to the
 * user and building probe addresses. These are plain functions of their input, so most tests walk
 * a table of inputs and expected results. Decoding comes first in use: a decoded entry becomes a
 * ServerEndpoint, which the allow rule then judges.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "app/Settings/EndpointDiagnostics.hpp"
#include "app/Settings/RemoteEndpointConfig.hpp"
#include "app/Settings/ServerEndpointStore.hpp"

namespace zuno {
namespace {

// The head must end with a comma, since "endpoints" follows it directly. Passing another head lets
// a test drop or change a top-level field while the list stays intact.
std::string documentWith(const std::string& endpointsJSON, const std::string& head = R"("version":1,"updated_at":"x","default_env":"prod",)") {
    return "{" + head + R"("endpoints":)" + endpointsJSON + "}";
}

// A valid entry that also carries the unknown key "extra". Where it is paired with a faulty head,
// the head must be what causes the refusal.
const std::string oneEntry =
    R"([{"id":"a","name":"甲","env":"staging","base_url":"https://a.example.org/api","priority":5,"enabled":true,"debug_only":false,"extra":1}])";

TEST(RemoteEndpointConfig, DecodesEveryFieldAndIgnoresUnknownKeys) {
    auto config = RemoteEndpointConfig::decode(documentWith(oneEntry, R"("version":3,"updated_at":"u","default_env":"d","more":[],)"));
    EXPECT_EQ(config.version, 3);
    EXPECT_EQ(config.updatedAt, "u");
    EXPECT_EQ(config.defaultEnv, "d");
    ASSERT_EQ(config.endpoints.size(), 1u);
    // The environment text has become a kind here, and the "/api" path of the address is kept as
    // it was.
    EXPECT_EQ(config.endpoints[0].asEndpoint(),
              (ServerEndpoint{"a", "甲", "https://a.example.org/api", ServerEndpointKind::staging, 5, true, false, false}));
    // An empty list is a valid document and not a fault, unlike a missing one.
    EXPECT_TRUE(RemoteEndpointConfig::decode(documentWith("[]")).endpoints.empty());
}

TEST(RemoteEndpointConfig, RefusesTheWholeDocumentOnAnyFault) {
    // Below the top level, a single bad value is enough: a priority given as text, 1 in place of
    // true, a missing "debug_only", or a space in the host. The last priority is 2^64 - 1, above
    // the signed 64-bit maximum of 9223372036854775807, and has to be refused rather than wrapped
    // to a negative number.
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        documentWith(oneEntry, R"("version":1,"updated_at":"x",)"),                  // no default_env
        documentWith(oneEntry, R"("version":"1","updated_at":"x","default_env":"p",)"), // version as text
        R"({"version":1,"updated_at":"x","default_env":"p"})",                           // no endpoints
        documentWith(R"({})"),
        documentWith(R"([1])"),
        documentWith(R"([{"id":"a","name":"n","env":"e","base_url":"https://a.example.org","priority":"5","enabled":true,"debug_only":false}])"),
        documentWith(R"([{"id":"a","name":"n","env":"e","base_url":"https://a.example.org","priority":5,"enabled":1,"debug_only":false}])"),
        documentWith(R"([{"id":"a","name":"n","env":"e","base_url":"https://a.example.org","priority":5,"enabled":true}])"),
        documentWith(R"([{"id":"a","name":"n","env":"e","base_url":"http://a b","priority":5,"enabled":true,"debug_only":false}])"),
        documentWith(R"([{"id":"a","name":"n","env":"e","base_url":"https://a.example.org","priority":18446744073709551615,"enabled":true,"debug_only":false}])"),
    };
    for (const auto& body : cases) {
        SCOPED_TRACE(body);
        // Any standard exception will do. Callers should not rely on one type for every fault.
        EXPECT_THROW(RemoteEndpointConfig::decode(body), std::exception);
    }
}

TEST(RemoteEndpointConfig, KindFollowsTheEnvironmentExactly) {
    // The match is on the exact text, including case: "production" and "prod" give the production
    // kind, but "Production" falls to custom, as do unknown and empty values.
    const std::pair<const char*, ServerEndpointKind> cases[] = {
        {"dev-tailscale", ServerEndpointKind::tailscale}, {"tailscale", ServerEndpointKind::tailscale},
        {"dev-lan", ServerEndpointKind::lan},             {"lan", ServerEndpointKind::lan},
        {"staging", ServerEndpointKind::staging},         {"production", ServerEndpointKind::production},
        {"prod", ServerEndpointKind::production},         {"Production", ServerEndpointKind::custom},
        {"simulator", ServerEndpointKind::custom},        {"", ServerEndpointKind::custom},
    };
    for (auto [env, kind] : cases) {
        RemoteEndpoint e;
        e.env = env;
        EXPECT_EQ(e.kind(), kind) << env;
        // Holds for each kind in the table, custom included: an entry from the document cannot be
        // edited by the user.
        EXPECT_FALSE(e.asEndpoint().editable);
    }
}

TEST(RemoteEndpointRules, OnlyTlsOrLoopbackAndDebugEntriesWhereAllowed) {
    struct Case {
        const char* url;
        bool debugOnly;
        bool debugAllowed;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.example.org", false, false, true},
        {"https://api.example.org:9443/x", false, false, true},
        {"http://127.0.0.1:18090", false, false, true},
        {"http://127.9.8.7", false, false, true},
        {"http://localhost:8080", false, false, true},
        {"http://[::1]:8080", false, false, true},
        // A name that merely starts like a loopback address is somebody else's host.
        {"http://127.attacker.example", false, false, false},
        {"http://127.0.0.1.attacker.example", false, false, false},
        {"http://localhost.attacker.example", false, false, false},
        {"http://192.168.1.9:18090", false, false, false},
        {"http://api.example.org", false, false, false},
        {"ftp://api.example.org", false, false, false},
        {"https://", false, false, false},
        {"api.example.org", false, false, false},
        {"https://dbg.example.org", true, false, false},
        {"https://dbg.example.org", true, true, true},
    };
    for (const auto& c : cases) {
        ServerEndpoint e{"x", "x", c.url, ServerEndpointKind::custom, 1, true, c.debugOnly, false};
        // Whether debug entries are allowed is passed in, so one build can test both answers.
        EXPECT_EQ(ServerEndpointStore::isAllowedRemoteEndpoint(e, c.debugAllowed), c.allowed)
            << c.url << " debugOnly=" << c.debugOnly << " debugAllowed=" << c.debugAllowed;
    }
}

TEST(RemoteEndpointRules, SyncTimeAndErrorTexts) {
    // tm counts years from 1900 and months from 0, so tm_mon = 2 is March. With tm_isdst at -1,
    // mktime works out daylight saving itself. The time is built as local time, so the expected
    // text is the same in any time zone.
    std::tm local{};
    local.tm_year = 2027 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_isdst = -1;
    EXPECT_EQ(ServerEndpointStore::formatSyncTime(std::chrono::system_clock::from_time_t(std::mktime(&local))), "03-07 09:05");

    EXPECT_EQ(ServerEndpointStore::shortError("short"), "short");
    // Each "错" takes 3 bytes, so 80 of them are 240 bytes. Exactly 80 characters must come back
    // whole, and the longer text is cut to those 80 with nothing added.
    std::string eighty, longer;
    for (int i = 0; i < 80; ++i) eighty += "错";
    longer = eighty + "误 and more";
    EXPECT_EQ(ServerEndpointStore::shortError(eighty), eighty);
    EXPECT_EQ(ServerEndpointStore::shortError(longer), eighty) << "cut by characters, not bytes";
}

TEST(EndpointProbe, AddressesOfTheProbes) {
    struct Case {
        const char* base;
        const char* tcp;
        const char* readyz;
    };
    // Without a port, HTTPS gives 443 and the file URL gives 80, with "-" for its missing host.
    // Port 99999 is passed on unchanged, so it fails at the connection and not here. A base ending
    // in a slash does not produce a double one.
    const Case cases[] = {
        {"https://api.example.org", "api.example.org:443", "https://api.example.org/readyz"},
        {"http://127.0.0.1:18090", "127.0.0.1:18090", "http://127.0.0.1:18090/readyz"},
        {"https://h.example.org/base/", "h.example.org:443", "https://h.example.org/base/readyz"},
        {"http://h.example.org:99999", "h.example.org:99999", "http://h.example.org:99999/readyz"},
        {"file:///tmp/x", "-:80", "file:///tmp/x/readyz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(endpoint_probe::tcpDetail(c.base), c.tcp) << c.base;
        EXPECT_EQ(endpoint_probe::probeURL(c.base, "readyz"), c.readyz) << c.base;
    }
    // The slashes inside a longer route are kept, and the route is added after the path of the
    // base.
    EXPECT_EQ(endpoint_probe::probeURL("https://h.example.org/p", "v1/im/connect"), "https://h.example.org/p/v1/im/connect");
}

} // namespace
} // namespace zuno

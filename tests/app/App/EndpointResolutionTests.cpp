/*
 * Checks which server address the app ends up using, from the saved selection, the cached endpoint
 * list, the built-in defaults and the ZUNO_API_BASE_URL variable. The first tests go through
 * ServerEndpointStore with the variable unset; the later ones add AppEndpoints and the variable,
 * which takes precedence over the selection. All of them share the process environment and the
 * standard UserDefaults, so the fixture clears both around each test. Within a table, each row
 * must set up its own state again.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/App/AppEndpoints.hpp"
#include "app/Settings/ServerEndpointStore.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace zuno {
namespace {

class EndpointTest : public ::testing::Test {
protected:
    // Resetting before and after each test keeps out values from earlier code and leaves none for
    // other suites in the same process.
    EndpointTest() { reset(); }
    ~EndpointTest() override { reset(); }
    static void reset() {
        ::unsetenv("ZUNO_API_BASE_URL");
        UserDefaults::standard().remove(ServerEndpointStore::selectedKey);
        UserDefaults::standard().remove(ServerEndpointStore::cachedEndpointsKey);
    }
    // Writes the list in the encoding the store itself reads, so that rows test resolution and not
    // parsing.
    static void cache(const std::vector<ServerEndpoint>& list) {
        UserDefaults::standard().set(ServerEndpointStore::cachedEndpointsKey, encodeCachedEndpoints(list));
    }
};

// Name, kind and priority are fixed, so rows differ just in the id, the address and the two flags
// that decide whether an entry may be used.
ServerEndpoint remote(std::string id, std::string url, bool enabled = true, bool debugOnly = false) {
    return {std::move(id), "远程", std::move(url), ServerEndpointKind::custom, 50, enabled, debugOnly, false};
}

TEST_F(EndpointTest, ResolvesFromSelectionCacheAndDefault) {
    const std::string production = ServerEndpointStore::productionBaseURL;
    struct Case {
        const char* name;
        std::optional<std::string> selected;
        std::vector<ServerEndpoint> cached;
        std::string expected;
    };
    // A selected id counts only if its entry is usable; a disabled, retired, refused or unknown
    // one falls back to production. With no selection, a cached entry under the id production-main
    // replaces the built-in address, subject to the same checks.
    const Case cases[] = {
        {"first launch", std::nullopt, {}, production},
        {"development selected", "dev-localhost", {}, ServerEndpointStore::developmentBaseURL},
        {"cached https selected", "staging", {remote("staging", "https://staging.example.org")}, "https://staging.example.org"},
        {"retired port", "old", {remote("old", "https://any.example.org:8443")}, production},
        {"retired host", "old", {remote("old", "https://legacy-api.zunora.app")}, production},
        {"disabled", "off", {remote("off", "https://off.example.org", false)}, production},
        {"unknown selection", "nothing", {}, production},
        {"production replaced", std::nullopt, {remote("production-main", "https://mirror.example.org")},
         "https://mirror.example.org"},
        {"disabled production entry ignored", std::nullopt,
         {remote("production-main", "https://mirror.example.org", false)}, production},
        // Remote documents may only name https servers, or plain http on this machine.
        {"plain http remote refused", "lan", {remote("lan", "http://192.168.1.9:18090")}, production},
        {"plain http loopback allowed", "loop", {remote("loop", "http://127.0.0.1:9000")}, "http://127.0.0.1:9000"},
        {"http replacing production refused", std::nullopt, {remote("production-main", "http://evil.example.org")},
         production},
#ifdef ZUNO_TEST_HOOKS
        {"debug-only honoured with test hooks", "dbg", {remote("dbg", "https://dbg.example.org", true, true)},
         "https://dbg.example.org"},
#else
        {"debug-only ignored", "dbg", {remote("dbg", "https://dbg.example.org", true, true)}, production},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is built once per test, not per row. Without this reset, a selection or
        // cache from one row would decide the next, and "first launch" would only hold in first
        // place.
        reset();
        if (c.selected) UserDefaults::standard().set(ServerEndpointStore::selectedKey, *c.selected);
        if (!c.cached.empty()) cache(c.cached);
        EXPECT_EQ(ServerEndpointStore::resolvedBaseURL(AppBundle{}), c.expected);
    }
}

TEST_F(EndpointTest, UnreadableCacheIsIgnoredWhole) {
    // The entry has seven keys, while remote() fills eight members of a ServerEndpoint. The store
    // must treat this cache as empty, so selecting "x" resolves to production.
    UserDefaults::standard().set(ServerEndpointStore::cachedEndpointsKey,
                                 R"([{"id":"x","name":"n","baseURL":"https://x.example.org","kind":"custom","priority":1,"enabled":true,"debugOnly":false}])");
    UserDefaults::standard().set(ServerEndpointStore::selectedKey, "x");
    EXPECT_EQ(ServerEndpointStore::resolvedBaseURL(AppBundle{}), ServerEndpointStore::productionBaseURL);
    EXPECT_TRUE(ServerEndpointStore::loadCachedEndpoints().empty());
}

TEST_F(EndpointTest, StoreListsAndSelects) {
    ServerEndpointStore store;
    // With nothing cached, the list is just the two built-in entries, development first, although
    // production is the one selected by default.
    ASSERT_EQ(store.endpoints.get().size(), 2u);
    EXPECT_EQ(store.endpoints.get()[0].id, "dev-localhost");
    EXPECT_EQ(store.selectedEndpointID.get(), "production-main");
    EXPECT_EQ(store.lastRemoteSyncText.get(), "从未同步");
    store.select(store.endpoints.get()[0]);
    // select() saves the id at once, so a later resolution sees it without any further call.
    EXPECT_EQ(UserDefaults::standard().string(ServerEndpointStore::selectedKey), "dev-localhost");
    EXPECT_EQ(store.selectedEndpoint().baseURL, ServerEndpointStore::developmentBaseURL);

    // Both entries have priority 50, and their ids run in the opposite order to their names. 乙
    // begins with byte E4 and 甲 with E7, so the entry with id "b" is expected first.
    auto a = remote("b", "https://b.example.org"), b = remote("a", "https://a.example.org");
    a.name = "乙";
    b.name = "甲";
    auto merged = ServerEndpointStore::merge({a}, {b});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].name, std::min(a.name, b.name));
}

TEST_F(EndpointTest, EnvironmentOverrideAndDerivedAddresses) {
    // A null env leaves the variable unset, which is distinct from setting it to an empty string.
    struct Case {
        const char* env;
        std::string api, auth, wss;
    };
    const std::string prod = ServerEndpointStore::productionBaseURL;
    // Empty, blank and unparsable values fall back to production. Otherwise the API address is
    // kept exactly as given, the auth address appends /v1/rpc to its path, and the socket address
    // replaces the path altogether: with base path /api, auth gets /api/v1/rpc but the socket gets
    // /v1/im/connect. A query stays at the end of both derived addresses, and a trailing slash is
    // not doubled.
    const Case cases[] = {
        {nullptr, prod, prod + "/v1/rpc", "wss://api.zunora.app/v1/im/connect"},
        {"", prod, prod + "/v1/rpc", "wss://api.zunora.app/v1/im/connect"},
        {"   ", prod, prod + "/v1/rpc", "wss://api.zunora.app/v1/im/connect"},
        {"http://exa mple.org", prod, prod + "/v1/rpc", "wss://api.zunora.app/v1/im/connect"},
        {"https://h.example.org", "https://h.example.org", "https://h.example.org/v1/rpc", "wss://h.example.org/v1/im/connect"},
        {"https://h.example.org/", "https://h.example.org/", "https://h.example.org/v1/rpc", "wss://h.example.org/v1/im/connect"},
        {"http://127.0.0.1:18090/api", "http://127.0.0.1:18090/api", "http://127.0.0.1:18090/api/v1/rpc",
         "ws://127.0.0.1:18090/v1/im/connect"},
        {"https://h.example.org/x?k=1", "https://h.example.org/x?k=1", "https://h.example.org/x/v1/rpc?k=1",
         "wss://h.example.org/v1/im/connect?k=1"},
        {"HTTPS://h.example.org", "HTTPS://h.example.org", "HTTPS://h.example.org/v1/rpc", "ws://h.example.org/v1/im/connect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        // Each row sets or removes the variable itself, so no value carries over from the row
        // before.
        if (c.env) ::setenv("ZUNO_API_BASE_URL", c.env, 1);
        else ::unsetenv("ZUNO_API_BASE_URL");
        EXPECT_EQ(AppEndpoints::apiEndpoint(AppBundle{}), c.api);
        EXPECT_EQ(AppEndpoints::authEndpoint(AppBundle{}), c.auth);
        EXPECT_EQ(AppEndpoints::wssEndpoint(AppBundle{}), c.wss);
    }
}

TEST_F(EndpointTest, TheEndpointInUseIsTheOneTheEnvironmentNamed) {
    const auto& builtIn = ServerEndpointStore::builtInEndpoints();
    const ServerEndpoint& development = builtIn[0];
    const ServerEndpoint& production = ServerEndpointStore::builtInDefault();
    // Lies between the built-in entries in the list, so a match by address cannot be mistaken for
    // a default taken from either end.
    const ServerEndpoint lab{"lab", "实验室", "https://lab.example.org", ServerEndpointKind::lan, 50};
    const std::vector<ServerEndpoint> list{development, lab, production};
    struct Case {
        const char* name;
        std::optional<std::string> environment;
        ServerEndpoint selected;
        ServerEndpoint inUse;
    };
    // The entry expected for an address that no list member has: made on the spot, with a fixed id
    // and name and the address from the environment.
    const ServerEndpoint named{"environment", ServerEndpointStore::environmentEndpointName, "http://127.0.0.1:41234",
                               ServerEndpointKind::custom, 0};
    // The environment address is looked up in the list first, ignoring a trailing slash, and a
    // match returns the listed entry whole. The selection matters only when nothing is named.
    const Case cases[] = {
        {"nothing named: the selection", std::nullopt, production, production},
        {"the selection's own address", "https://lab.example.org", lab, lab},
        {"a listed address, with a slash", "http://127.0.0.1:18090/", production, development},
        {"an address the list does not know", "http://127.0.0.1:41234", production, named},
    };
    for (const auto& c : cases) EXPECT_EQ(ServerEndpointStore::endpointInUse(list, c.selected, c.environment), c.inUse) << c.name;
}

TEST_F(EndpointTest, TheStoreMarksTheNamedEndpointAndTellsWhatTheAppUses) {
    UserDefaults::standard().set(ServerEndpointStore::selectedKey, "production-main");
    ::setenv("ZUNO_API_BASE_URL", "http://127.0.0.1:18090", 1);
    // The rest of the test relies on this value reaching the store through Options, so a failure
    // here ends it.
    ASSERT_EQ(AppEndpoints::environmentBaseURL(), "http://127.0.0.1:18090");
    ServerEndpointStore::Options options;
    options.environmentBaseURL = AppEndpoints::environmentBaseURL();
    ServerEndpointStore listed(options);
    EXPECT_EQ(listed.endpointInUse().id, "dev-localhost");
    // The mark moves in memory only. The saved choice stays production-main and applies again once
    // the variable is gone.
    EXPECT_EQ(listed.selectedEndpointID.get(), "dev-localhost") << "the mark stands where the app talks";
    EXPECT_EQ(UserDefaults::standard().string(ServerEndpointStore::selectedKey), "production-main") << "nothing written";

    // No listed entry has this address, so there is nothing to mark: selectedEndpointID stays on
    // the saved choice while endpointInUse() reports the made-up entry.
    options.environmentBaseURL = "http://127.0.0.1:41234";
    ServerEndpointStore unlisted(options);
    EXPECT_EQ(unlisted.endpointInUse().name, ServerEndpointStore::environmentEndpointName);
    EXPECT_EQ(unlisted.endpointInUse().baseURL, "http://127.0.0.1:41234");
    EXPECT_EQ(unlisted.selectedEndpointID.get(), "production-main");

    // The variable is still set at this point, yet the saved selection wins: a store uses the
    // environment's address only when Options carries it.
    ServerEndpointStore plain;
    EXPECT_EQ(plain.endpointInUse().id, "production-main");
    ::setenv("ZUNO_API_BASE_URL", "  ", 1);
    // A value of nothing but spaces counts as no address named.
    EXPECT_EQ(AppEndpoints::environmentBaseURL(), std::nullopt);
}

} // namespace
} // namespace zuno

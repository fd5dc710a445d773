/*
 * Runs ServerEndpointStore against a local fake server that serves the endpoint document and the
 * probe routes. A test sets the document or the ready status, runs a sync or a diagnosis, and
 * compares the endpoint list, the selection, the status texts and the stored values. Stores share
 * their state through the standard UserDefaults, so building a second store stands for a restart
 * of the app. That storage is process-wide, so the fixture clears its keys around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "app/Settings/ServerEndpointStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/fake/EndpointConfigRoutes.hpp"

namespace zuno {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// Builds one endpoint entry by joining strings, with the id also used as the name. Nothing is
// escaped, so ids and URLs must not contain quotes or backslashes.
std::string entry(const std::string& id, const std::string& url, bool enabled = true, bool debugOnly = false,
                  int priority = 30) {
    return R"({"id":")" + id + R"(","name":")" + id + R"(","env":"lan","base_url":")" + url + R"(","priority":)" +
           std::to_string(priority) + R"(,"enabled":)" + (enabled ? "true" : "false") + R"(,"debug_only":)" +
           (debugOnly ? "true" : "false") + "}";
}

std::string document(const std::vector<std::string>& entries) {
    std::string list;
    // A comma goes in front of each entry but the first, so an empty vector gives "endpoints":[],
    // which is a valid document.
    for (const auto& e : entries) list += (list.empty() ? "" : ",") + e;
    return R"({"version":1,"updated_at":"now","default_env":"prod","endpoints":[)" + list + "]}";
}

// The development server's document and probe routes, without the rest of its world.
struct DevEndpointServer {
    // routes_ is declared last and so destroyed first. Stopping the server before that keeps it
    // from serving requests while its routes go away.
    ~DevEndpointServer() { server_.stop(); }
    test::FakeServer& server() { return server_; }
    fake::EndpointConfigRoutes& endpointConfig() { return routes_; }
    // Has to stay above routes_, whose initializer takes a reference to it.
    test::FakeServer server_;
    fake::EndpointConfigRoutes routes_{server_};
};

class EndpointWorld : public ::testing::Test {
protected:
    // Cleared before the test as well as after it: values left by other tests must not reach this
    // one, and this one's must not reach them.
    EndpointWorld() { reset(); }
    ~EndpointWorld() override { reset(); }
    // Removes the selection, the cached list and the sync time together. A selection left without
    // its cached entry would change which endpoint a new store picks.
    static void reset() {
        for (auto key : {ServerEndpointStore::selectedKey, ServerEndpointStore::cachedEndpointsKey, ServerEndpointStore::lastSyncKey})
            UserDefaults::standard().remove(key);
    }
    // baseURL() ends in a slash, while endpoint addresses are kept without one, so the last
    // character is dropped.
    std::string base() {
        auto b = dev.server().baseURL();
        b.pop_back();
        return b;
    }
    // Each call builds a new store that starts from what UserDefaults holds at that moment. The
    // current tcpProbe is copied into the options, so a test that replaces it must do so before
    // calling this.
    std::shared_ptr<ServerEndpointStore> store(std::chrono::milliseconds probeTimeout = 2s) {
        ServerEndpointStore::Options options;
        options.remoteConfigURL = dev.endpointConfig().documentURL();
        options.fetchTimeout = 2s;
        options.probeTimeouts = {probeTimeout, probeTimeout};
        options.tcpProbe = tcpProbe;
        return std::make_shared<ServerEndpointStore>(options);
    }
    static std::vector<std::string> ids(const ServerEndpointStore& s) {
        std::vector<std::string> out;
        for (const auto& e : s.endpoints.get()) out.push_back(e.id);
        return out;
    }
    // A store whose selected endpoint is at `url` (a cached entry).
    std::shared_ptr<ServerEndpointStore> storeSelecting(const std::string& url, std::chrono::milliseconds probeTimeout = 2s) {
        // Cache and selection are both written before the store is built, because the store picks
        // them up when it starts. The id "probe" has to be the same in both.
        UserDefaults::standard().set(ServerEndpointStore::cachedEndpointsKey,
                                     encodeCachedEndpoints({{"probe", "探测", url, ServerEndpointKind::custom, 1}}));
        UserDefaults::standard().set(ServerEndpointStore::selectedKey, "probe");
        auto s = store(probeTimeout);
        // Confirms that the cached entry was accepted. Had the store dropped it and fallen back,
        // the diagnostics would probe some other endpoint.
        EXPECT_EQ(s->selectedEndpoint().baseURL, url);
        return s;
    }

    DevEndpointServer dev;
    // Empty unless a test sets it. Setting it has no effect on stores that were already built.
    std::function<Task<bool>(std::string, std::chrono::milliseconds)> tcpProbe;
};

TEST_F(EndpointWorld, SyncMergesCachesAndKeepsTheSelectionValid) {
    auto s = store();
    EXPECT_EQ(s->remoteSyncState.get(), "未同步");
    runTask(s->refreshRemoteConfig());
    EXPECT_EQ(s->remoteSyncState.get(), "已同步");
    // Only "dev-server" comes from the document. The other two are still listed after an empty
    // document below, so they do not depend on a sync.
    EXPECT_EQ(ids(*s), (std::vector<std::string>{"dev-localhost", "dev-server", "production-main"}));
    EXPECT_NE(s->lastRemoteSyncText.get(), "从未同步");
    EXPECT_EQ(UserDefaults::standard().string(ServerEndpointStore::lastSyncKey), s->lastRemoteSyncText.get());
    EXPECT_EQ(ids(*store()), ids(*s)) << "a later store reads the cache";

    // The selection vanishes with an empty list and falls back to production, stored at once.
    s->select(s->endpoints.get()[1]);
    dev.endpointConfig().setDocument(200, document({}));
    runTask(s->refreshRemoteConfig());
    EXPECT_EQ(ids(*s), (std::vector<std::string>{"dev-localhost", "production-main"}));
    EXPECT_EQ(s->selectedEndpointID.get(), "production-main");
    EXPECT_EQ(UserDefaults::standard().string(ServerEndpointStore::selectedKey), "production-main");
    // The cache holds synced entries only. The list still shows two endpoints, yet the stored
    // value is an empty JSON array.
    EXPECT_EQ(UserDefaults::standard().value(ServerEndpointStore::cachedEndpointsKey)->get<std::string>(), "[]");

    // A selected entry that comes back disabled leaves the list and the selection.
    dev.endpointConfig().setDocument(200, document({entry("lab", "https://lab.example.org")}));
    runTask(s->refreshRemoteConfig());
    s->select(s->endpoints.get()[1]);
    // Same id and address as before with only the enabled flag turned off, so being listed in the
    // document is not enough to stay.
    dev.endpointConfig().setDocument(200, document({entry("lab", "https://lab.example.org", false)}));
    runTask(s->refreshRemoteConfig());
    EXPECT_EQ(ids(*s), (std::vector<std::string>{"dev-localhost", "production-main"}));
    EXPECT_EQ(UserDefaults::standard().string(ServerEndpointStore::selectedKey), "production-main");
}

TEST_F(EndpointWorld, FailedSyncsChangeNothing) {
    auto s = store();
    // One good sync first, so that the list, time and cache have real values a failed sync could
    // damage.
    runTask(s->refreshRemoteConfig());
    const auto listed = ids(*s);
    const auto stamp = s->lastRemoteSyncText.get();
    const auto cached = UserDefaults::standard().value(ServerEndpointStore::cachedEndpointsKey);
    struct Case {
        int status;
        std::string body;
        std::string state; // a prefix
    };
    // The first three bodies are valid documents, so the status alone must cause the refusal. The
    // others arrive with 200 and fail by content: missing fields, an entry with nothing but an id,
    // and a body one byte over the size limit.
    const Case cases[] = {
        {403, document({}), "同步失败：配置中心不可用"},
        {404, document({}), "同步失败：配置中心不可用"},
        {500, document({}), "同步失败：配置中心不可用"},
        {200, "{\"version\":1}", "同步失败：keyNotFound"},
        {200, document({R"({"id":"a"})"}), "同步失败："},
        {200, std::string(ServerEndpointStore::remoteDocumentLimit + 1, ' '), "同步失败："},
    };
    for (const auto& c : cases) {
        // Only the first 40 bytes go into the trace, since the oversized body would flood the
        // output.
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 40));
        dev.endpointConfig().setDocument(c.status, c.body);
        runTask(s->refreshRemoteConfig());
        EXPECT_TRUE(s->remoteSyncState.get().starts_with(c.state)) << s->remoteSyncState.get();
        // The error part is cut to 80 characters, and a UTF-8 character takes at most 4 bytes.
        // With the 15 bytes of the prefix the limit is 15 + 320 = 335 bytes.
        EXPECT_LE(s->remoteSyncState.get().size(), std::string("同步失败：").size() + 80 * 4);
        EXPECT_EQ(ids(*s), listed);
        EXPECT_EQ(s->lastRemoteSyncText.get(), stamp);
        EXPECT_EQ(UserDefaults::standard().value(ServerEndpointStore::cachedEndpointsKey), cached);
    }
}

TEST_F(EndpointWorld, OnlyUsableEntriesEnterTheListAndRetiredOnesLeaveLater) {
    // "production-main" replaces the address of the built-in entry with that id. "plain" and
    // "trap" are dropped, being plain HTTP to hosts that are not loopback, while "loop" is kept.
    // "debug" depends on the build, and "old" still gets in on this sync.
    dev.endpointConfig().setDocument(
        200, document({entry("production-main", "https://mirror.example.org", true, false, 100),
                       entry("plain", "http://192.168.1.9:18090"), entry("trap", "http://127.attacker.example"),
                       entry("loop", "http://127.0.0.1:9000"), entry("debug", "https://debug.example.org", true, true),
                       entry("old", "https://old.example.org:8443")}));
    auto s = store();
    runTask(s->refreshRemoteConfig());
    ASSERT_EQ(s->remoteSyncState.get(), "已同步");
    auto listed = ids(*s);
    // Both lists are sorted because this test is about which entries are present, not about their
    // order.
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected{"dev-localhost", "loop", "old", "production-main"};
    if (ServerEndpointStore::debugEntriesAllowedInBuild) expected.push_back("debug");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(s->selectedEndpointID.get(), "production-main");
    // The selection is held by id, so it follows the new address without a new choice.
    EXPECT_EQ(s->selectedEndpoint().baseURL, "https://mirror.example.org");

    // The cached list is filtered again when a store starts, which is when "old" with its port
    // 8443 goes.
    auto later = store();
    auto laterIDs = ids(*later);
    EXPECT_EQ(std::count(laterIDs.begin(), laterIDs.end(), "old"), 0) << "port 8443 is retired";
    // The static lookup works without a store and finds the synced address through the same stored
    // values.
    EXPECT_EQ(ServerEndpointStore::resolvedBaseURL(AppBundle{}), "https://mirror.example.org");
}

TEST_F(EndpointWorld, SyncGivesUpAtItsTimeout) {
    test::FakeServer silent;
    // Holds every request far past the deadlines under test.
    silent.handleHttp("/", [](const test::FakeHttpRequest&) { return test::FakeReply::http(200).after(std::chrono::minutes(1)); });
    ServerEndpointStore::Options options;
    // No slash before ".well-known", because baseURL() already ends in one.
    options.remoteConfigURL = silent.baseURL() + ".well-known/zunora/client-config.json";
    options.fetchTimeout = 300ms;
    auto s = std::make_shared<ServerEndpointStore>(options);
    const auto start = std::chrono::steady_clock::now();
    runTask(s->refreshRemoteConfig());
    // The limit is 300 ms and the reply is held for a minute, so 3 seconds leaves slack for a slow
    // machine but still proves that the sync did not wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(s->remoteSyncState.get().starts_with("同步失败：")) << s->remoteSyncState.get();
    EXPECT_EQ(s->lastRemoteSyncText.get(), "从未同步");
}

TEST_F(EndpointWorld, DiagnosticsOfTheSelectedEndpoint) {
    auto s = storeSelecting(base());
    EXPECT_EQ(s->diagnosticState.get(), "未测试");
    runTask(s->runDiagnostics());
    EXPECT_EQ(s->diagnosticState.get(), "全部通过");
    const std::vector<EndpointDiagnosticItem> passed{{"tcp", "TCP 连接", base().substr(7), true},
                                                     {"readyz", "网关就绪", "/readyz", true},
                                                     {"rpc", "RPC 路由", "/v1/rpc", true},
                                                     {"wss", "长连接入口", "/v1/im/connect", true}};
    EXPECT_EQ(s->diagnostics.get(), passed);

    // A ready answer other than 200 fails its row alone.
    dev.endpointConfig().setReadyStatus(204);
    runTask(s->runDiagnostics());
    EXPECT_EQ(s->diagnosticState.get(), "存在失败项");
    auto failedReady = passed;
    // Row 1 is "readyz". The other three must still pass, so one failing probe does not stop or
    // change the rest.
    failedReady[1].passed = false;
    EXPECT_EQ(s->diagnostics.get(), failedReady);
    // Put back to 200, so that TCP is the only failure in the next part.
    dev.endpointConfig().setReadyStatus(200);

    // TCP failing while every HTTP probe passes.
    tcpProbe = [](std::string, std::chrono::milliseconds) -> Task<bool> { co_return false; };
    // A new store is needed: the one above took its options while tcpProbe was still empty.
    auto withFailingTcp = storeSelecting(base());
    runTask(withFailingTcp->runDiagnostics());
    EXPECT_EQ(withFailingTcp->diagnosticState.get(), "存在失败项");
    auto failedTcp = passed;
    failedTcp[0].passed = false;
    EXPECT_EQ(withFailingTcp->diagnostics.get(), failedTcp);
}

TEST_F(EndpointWorld, DiagnosticsFailWithinTheirDeadlines) {
    test::FakeServer silent;
    // Holds every request far past the deadlines under test.
    silent.handleHttp("/", [](const test::FakeHttpRequest&) { return test::FakeReply::http(200).after(std::chrono::minutes(1)); });
    std::string silentBase = silent.baseURL();
    silentBase.pop_back();
    struct Case {
        std::string url;
        std::vector<bool> passed;
    };
    // Flags are in row order: tcp, readyz, rpc, wss. The first server accepts connections but
    // holds its answers for a minute, so readyz and wss run into their 300 ms limits while tcp and
    // rpc pass.
    const Case cases[] = {
        // A listener that never answers plain requests; its RPC route refuses a GET at once.
        {silentBase, {true, false, true, false}},
        {"http://127.0.0.1:99999", {false, false, false, false}}, // no such port
        {"http://127.0.0.1:1", {false, false, false, false}},     // nothing listens
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto start = std::chrono::steady_clock::now();
        // Calls the probes directly, without a store, so addresses no store would be given can be
        // tried as well.
        auto rows = runTask(endpoint_probe::diagnose(c.url, {300ms, 300ms}));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
        // Only the pass flags are compared. The ids, labels and details of the rows are covered by
        // the test before this one.
        std::vector<bool> got;
        for (const auto& row : rows) got.push_back(row.passed);
        EXPECT_EQ(got, c.passed);
    }
}

} // namespace
} // namespace zuno

/*
 * Checks the life of one mini-program inside MiniProgramStore, using manifest text passed in
 * directly, so no server is needed. A load goes through loading and connecting to running, or
 * stops at a permission request that the user allows or denies. A crash, a resource limit or a
 * blocked fetch then takes the program out of the running state. Along the way the tests follow
 * what the store keeps beside the state: grants, recent ids, the audit trail and per-app storage.
 * The load() helper passes an empty publisher unless told otherwise, and grants are looked up
 * under that same value.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/MiniProgram/MiniManifestParser.hpp"
#include "app/MiniProgram/MiniProgramStore.hpp"
#include "platform/async/MainExecutor.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
namespace {

using namespace mini_host_state;
using Json = nlohmann::json;

// Dereferences the parse result unchecked, so the text must be a valid URL.
URL address(const std::string& text) { return *URL::parse(text); }

// Starts from the complete sample, so the other required fields stay valid, and replaces its three
// permissions with the given scopes. With none given the program has nothing to ask for and runs
// at once.
std::string manifestText(const std::string& appID, std::vector<std::string> scopes = {},
                         const std::string& version = "1.0.0") {
    Json doc = Json::parse(MiniProgramStore::sampleManifestJSON(appID, "notes.example.com"));
    doc["version"] = version;
    doc["permissions"] = Json::array();
    for (const auto& s : scopes) doc["permissions"].push_back({{"scope", s}, {"purpose", "why"}});
    return doc.dump();
}

std::shared_ptr<MiniProgramStore> makeStore() { return std::make_shared<MiniProgramStore>(); }

void load(MiniProgramStore& store, const std::string& appID, std::vector<std::string> scopes = {},
          const std::string& version = "1.0.0", const std::string& publisher = "") {
    store.loadFromURL(address("https://" + appID + ".example/manifest.json"), manifestText(appID, scopes, version),
                      publisher);
}

// One line per entry, oldest first, so back() is the latest event.
std::vector<std::string> auditLines(const MiniProgramStore& store) {
    std::vector<std::string> out;
    for (const auto& e : store.auditEvents.get()) out.push_back(e.appID + " " + e.api + " " + e.resultCode);
    return out;
}

TEST(MiniProgramStore, StartsIdleAndEmpty) {
    auto store = makeStore();
    EXPECT_EQ(store->state.get(), MiniHostState(Idle{}));
    EXPECT_FALSE(store->activeManifest.get());
    EXPECT_TRUE(store->auditEvents.get().empty());
    EXPECT_TRUE(store->recentAppIDs.get().empty());
    EXPECT_FALSE(store->visibleSecurityBanner.get());
    EXPECT_TRUE(store->mainIMFlowHealthy.get());
    EXPECT_FALSE(store->packagePath);
    // False only when all three pointers are empty.
    EXPECT_FALSE(store->bridge || store->bridgeHandlers || store->schemeHandler);
    EXPECT_EQ(store->storageGet("never", "stored"), std::nullopt);
}

TEST(MiniProgramStore, AManifestWithoutPermissionsRunsAtOnceBehindTheBannerUnlessOpen) {
    for (const auto& [scopes, banner] : std::vector<std::pair<std::vector<std::string>, bool>>{
             {{}, true}, {{"network.open"}, false}}) {
        auto store = makeStore();
        // The key's empty publisher matches what load() passes by default. The grant is there in
        // both cases, so the program that declares network.open has nothing left to ask and also
        // runs at once, but without the banner.
        store->grantedScopesByApp.modify([](auto& g) { g[MiniGrantKey{"", "mini.a"}] = {"network.open"}; });
        load(*store, "mini.a", scopes);
        EXPECT_EQ(store->state.get(), MiniHostState(Running{}));
        EXPECT_EQ(store->visibleSecurityBanner.get(), banner);
        // Loading, connecting, running: three writes of the state in the one call.
        EXPECT_EQ(store->state.version(), 3u);
        EXPECT_TRUE(store->runtime().canOpen("mini.a"));
        EXPECT_TRUE(store->auditEvents.get().empty()) << "loading writes no audit entry";
    }
}

TEST(MiniProgramStore, DeclaredScopesWaitForTheUserAndGrantsFollowPublisherAndApp) {
    auto store = makeStore();
    load(*store, "mini.notes", {"profile", "contacts.pick"}, "1.0.0", "KEY-A");
    EXPECT_EQ(store->state.get(), MiniHostState(PermissionRequired{}));
    // The runtime already knows the program and its declared scopes while the user has yet to
    // answer.
    EXPECT_TRUE(store->runtime().canOpen("mini.notes", "contacts.pick"));
    EXPECT_EQ(store->recentAppIDs.get(), std::vector<std::string>{"mini.notes"});

    store->allowInitialPermissions();
    EXPECT_EQ(store->state.get(), MiniHostState(Running{}));
    const std::set<std::string> granted{"profile", "contacts.pick"};
    // The pointer is null when this publisher and app have no grant, so it is checked before being
    // dereferenced.
    ASSERT_NE(store->activeGrantedScopes(), nullptr);
    EXPECT_EQ(*store->activeGrantedScopes(), granted);
    EXPECT_EQ(auditLines(*store), std::vector<std::string>{"mini.notes mini.grant OK"});

    // The same program again runs at once.
    load(*store, "mini.notes", {"profile", "contacts.pick"}, "1.0.0", "KEY-A");
    EXPECT_EQ(store->state.get(), MiniHostState(Running{}));
    // Another publisher's program under the same id asks again.
    load(*store, "mini.notes", {"profile", "contacts.pick"}, "1.0.0", "KEY-B");
    EXPECT_EQ(store->state.get(), MiniHostState(PermissionRequired{}));
    // The grant made under KEY-A must not show through for KEY-B, even though the app id and the
    // scopes are equal.
    EXPECT_EQ(store->activeGrantedScopes(), nullptr);
    // A new version with one more scope asks again; granting replaces the set.
    load(*store, "mini.notes", {"profile", "contacts.pick", "message.send"}, "1.1.0", "KEY-A");
    EXPECT_EQ(store->state.get(), MiniHostState(PermissionRequired{}));
    store->allowInitialPermissions();
    EXPECT_EQ(*store->activeGrantedScopes(), (std::set<std::string>{"profile", "contacts.pick", "message.send"}));
    // One entry remains: KEY-A's, overwritten by the second grant. KEY-B was asked but never
    // answered, so it has none.
    EXPECT_EQ(store->grantedScopesByApp.get().size(), 1u);
}

TEST(MiniProgramStore, DenyingClosesAndIsAuditedOnlyWithAProgram) {
    auto store = makeStore();
    // With no program loaded there is no app to name, so the store closes without an audit entry.
    auto error = store->denyInitialPermissions();
    EXPECT_EQ(store->state.get(), MiniHostState(Closed{}));
    EXPECT_TRUE(store->auditEvents.get().empty());

    load(*store, "mini.notes", {"profile"});
    error = store->denyInitialPermissions();
    EXPECT_EQ(error, MiniBridgeError(MiniBridgeErrorCode::permissionDenied, "USER_DENIED_LAUNCH"));
    EXPECT_FALSE(error.retryable);
    EXPECT_EQ(store->state.get(), MiniHostState(Closed{}));
    EXPECT_EQ(auditLines(*store), std::vector<std::string>{"mini.notes mini.grant PERMISSION_DENIED"});
    // Denying keeps the manifest, unlike a crash or a resource limit, which clear it. Nothing is
    // granted.
    EXPECT_TRUE(store->activeManifest.get());
    EXPECT_TRUE(store->grantedScopesByApp.get().empty());
}

TEST(MiniProgramStore, RecentIdsAreNewestFirstWithoutRepeatsAndAtMostTen) {
    auto store = makeStore();
    // A waits for permission and still counts as recent: the id is recorded on loading, not on
    // running.
    load(*store, "A", {"profile"});
    load(*store, "B");
    load(*store, "A");
    EXPECT_EQ(store->recentAppIDs.get(), (std::vector<std::string>{"A", "B"}));
    // Eleven loads, app0 to app10, on top of A and B make thirteen ids. The ten newest stay, so
    // app10 is first, app1 is last, and app0, A and B drop out.
    for (int i = 0; i < 11; ++i) load(*store, "app" + std::to_string(i));
    ASSERT_EQ(store->recentAppIDs.get().size(), 10u);
    EXPECT_EQ(store->recentAppIDs.get().front(), "app10");
    EXPECT_EQ(store->recentAppIDs.get().back(), "app1");
}

TEST(MiniProgramStore, AManifestThatDoesNotDecodeLeavesTheEarlierProgram) {
    auto store = makeStore();
    load(*store, "mini.a");
    const auto before = store->activeManifest.get();
    EXPECT_THROW(store->loadFromURL(address("https://b.example/manifest.json"), R"({"app_id":"mini.b"})"),
                 ManifestDecodingError);
    // The state is written before decoding starts, so a failure leaves it at loading, while the
    // manifest, the runtime and the recent ids are touched only after decoding and still describe
    // mini.a.
    EXPECT_EQ(store->state.get(), MiniHostState(LoadingManifest{}));
    EXPECT_EQ(store->activeManifest.get(), before);
    EXPECT_FALSE(store->runtime().canOpen("mini.b"));
    EXPECT_EQ(store->recentAppIDs.get(), std::vector<std::string>{"mini.a"});
}

TEST(MiniProgramStore, OnlyAScannedManifestAddressLoads) {
    struct Case {
        std::string scanned;
        bool loads;
    };
    // The address has to end in exactly manifest.json: a query, a fragment, a capital M or a space
    // is enough to refuse it.
    const Case cases[] = {
        {"https://notes.example.com/app/manifest.json", true},
        {"https://notes.example.com/manifest.json?v=2", false},
        {"https://notes.example.com/Manifest.json", false},
        {"https://notes.example.com/manifest.json#top", false},
        {"https://notes.example.com/app manifest.json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scanned);
        auto store = makeStore();
        try {
            store->loadFromQRCodePayload(c.scanned, manifestText("mini.qr"));
            EXPECT_TRUE(c.loads);
            // Reached only when the load succeeded, so address() never sees the rows that don't
            // parse.
            EXPECT_EQ(store->activeManifest.get()->manifestURL, address(c.scanned));
        } catch (const MiniBridgeError& e) {
            EXPECT_FALSE(c.loads);
            EXPECT_EQ(e, MiniBridgeError(MiniBridgeErrorCode::invalidArg, "QR payload must be a manifest.json URL"));
            // The payload is checked before the state is written, so a refusal leaves the store
            // Idle, where a manifest that fails to decode leaves it at loading.
            EXPECT_EQ(store->state.get(), MiniHostState(Idle{}));
            EXPECT_TRUE(store->recentAppIDs.get().empty());
        }
    }
}

TEST(MiniProgramStore, ResourceLimitsEndTheProgramAboveTheirBounds) {
    struct Case {
        int memory, cpu, seconds;
        std::optional<std::string> killed;
    };
    // The rows sit on the edges. Memory ends the program at 101 but not at 100. CPU needs both a
    // load of at least 60 and at least 10 seconds: 60 for 10 is killed, while 59 for 1000 and 90
    // for 9 are not. In the first row memory is exactly at its bound, so CPU is the reason given.
    const Case cases[] = {
        {100, 100, 100, "CPU_LIMIT_KILLED"}, {101, 0, 0, "MEMORY_LIMIT_KILLED"}, {50, 60, 10, "CPU_LIMIT_KILLED"},
        {50, 59, 1000, std::nullopt},        {50, 90, 9, std::nullopt},           {100, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.memory) + "/" + std::to_string(c.cpu) + "/" + std::to_string(c.seconds));
        auto store = makeStore();
        load(*store, "mini.a");
        store->enforceResourceLimits(c.memory, c.cpu, c.seconds);
        if (c.killed) {
            EXPECT_EQ(store->state.get(), MiniHostState(VisibleError{*c.killed}));
            EXPECT_FALSE(store->activeManifest.get());
        } else {
            EXPECT_EQ(store->state.get(), MiniHostState(Running{}));
            EXPECT_TRUE(store->activeManifest.get());
        }
        // Ending a program over a limit writes no audit entry, whereas a crash does.
        EXPECT_TRUE(store->auditEvents.get().empty());
    }
}

TEST(MiniProgramStore, ACrashEndsTheProgramAndIsAudited) {
    auto store = makeStore();
    // A crash without a program is still recorded, with "unknown" in place of the app id.
    store->simulateCrash("boom");
    EXPECT_EQ(store->state.get(), MiniHostState(Crashed{"小程序已崩溃，不影响 Zunora: boom"}));
    EXPECT_EQ(auditLines(*store), std::vector<std::string>{"unknown runtime.crash BRIDGE_CRASHED"});

    load(*store, "mini.a", {"profile"});
    store->allowInitialPermissions();
    store->pendingSensitiveAPI = "zuno.share.open";
    // The reason is only text: even USER_CLOSE ends in the Crashed state with the same audit code.
    store->simulateCrash("USER_CLOSE");
    EXPECT_EQ(store->state.get(), MiniHostState(Crashed{"小程序已崩溃，不影响 Zunora: USER_CLOSE"}));
    EXPECT_EQ(auditLines(*store).back(), "mini.a runtime.crash BRIDGE_CRASHED");
    EXPECT_FALSE(store->activeManifest.get());
    EXPECT_FALSE(store->pendingSensitiveAPI.get());
    EXPECT_TRUE(store->mainIMFlowHealthy.get());
    EXPECT_EQ(store->recentAppIDs.get(), std::vector<std::string>{"mini.a"});
    // The crash clears the manifest and the pending call, but the recent ids and grants outlive
    // it, so the same program would not have to ask again.
    EXPECT_EQ(store->grantedScopesByApp.get().size(), 1u);
}

TEST(MiniProgramStore, PageCallsPublishTheSensitiveCallAndEveryFetchMeetsTheContentPolicy) {
    auto store = makeStore();
    load(*store, "mini.a", {"share.open"});
    store->allowInitialPermissions();
    std::vector<std::optional<std::string>> seen;
    auto watch = store->pendingSensitiveAPI.subscribe([&](const std::optional<std::string>& v) { seen.push_back(v); });

    const auto share = test::runTask(store->callBridge("zuno.share.open", Json::object(), std::nullopt));
    // The granted scope alone is not enough: share.open also wants a confirmation for each call,
    // and here nobody gives one.
    EXPECT_EQ(share.error, MiniBridgeError(MiniBridgeErrorCode::userCancelled, "User cancelled per-call authorization"));
    // Observers are told through the main executor, so its queue has to run before seen is
    // compared. The value itself stays set after the call is cancelled.
    runUntilIdle();
    EXPECT_EQ(store->pendingSensitiveAPI.get(), "zuno.share.open");
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"zuno.share.open"})) << "observers are told";

    // The sample's allowed host passes the domain test and meets the host's own policy.
    const auto fetch = test::runTask(store->callBridge("zuno.request.fetch", Json{{"url", "https://api.notes.example.com/n"}}, std::nullopt));
    EXPECT_EQ(fetch, (MiniBridgeResponse{false, "zuno.request.fetch", std::nullopt,
                                         MiniBridgeError(MiniBridgeErrorCode::permissionDenied, "CSP blocks raw network access")}));
    // The blocked fetch is more than a failed call: it takes the program out of Running.
    EXPECT_EQ(store->state.get(), MiniHostState(VisibleError{"CSP_BLOCKED"}));
    EXPECT_EQ(auditLines(*store).back(), "mini.a zuno.request.fetch PERMISSION_DENIED");

    store->simulateCrash("USER_CLOSE");
    EXPECT_FALSE(store->pendingSensitiveAPI.get());
}

TEST(MiniProgramStore, TheAuditTrailKeepsOnlyTheNewestEntries) {
    auto store = makeStore();
    for (std::size_t i = 0; i < MiniProgramStore::auditLimit; ++i) store->simulateCrash("again");
    ASSERT_EQ(store->auditEvents.get().size(), MiniProgramStore::auditLimit);
    // A copy, because the crash below changes the list that this id is read from.
    const std::string secondOldest = store->auditEvents.get()[1].id;
    load(*store, "mini.a");
    // Loading adds no audit entry, so this crash alone pushes the trail one past its limit and
    // exactly one old entry has to go.
    store->simulateCrash("last");
    const auto& events = store->auditEvents.get();
    ASSERT_EQ(events.size(), MiniProgramStore::auditLimit);
    EXPECT_EQ(events.front().id, secondOldest) << "the oldest entry made room";
    EXPECT_EQ(auditLines(*store).back(), "mini.a runtime.crash BRIDGE_CRASHED");
}

// The same key under a and b names two values: a goes from 1 to 3 while b keeps 2. A missing key
// and an unknown app both read as empty.
TEST(MiniProgramStore, StorageKeepsEachAppsKeysApart) {
    auto store = makeStore();
    store->storageSet("a", "k", "1");
    store->storageSet("b", "k", "2");
    store->storageSet("a", "k", "3");
    EXPECT_EQ(store->storageGet("a", "k"), "3");
    EXPECT_EQ(store->storageGet("b", "k"), "2");
    EXPECT_EQ(store->storageGet("a", "other"), std::nullopt);
    EXPECT_EQ(store->storageGet("c", "k"), std::nullopt);
}

TEST(MiniProgramStore, TheSampleManifestHasItsLayoutAndParses) {
    // Pins the text down to spaces and line breaks. Both domains come from the second argument:
    // the developer's as given, the allowed one with api. in front.
    const std::string expected = "{\n"
                                 "  \"app_id\": \"mini.notes\",\n"
                                 "  \"name\": \"我的笔记\",\n"
                                 "  \"version\": \"1.0.0\",\n"
                                 "  \"developer\": { \"domain\": \"notes.example.com\" },\n"
                                 "  \"entry\": \"index.html\",\n"
                                 "  \"permissions\": [\n"
                                 "    { \"scope\": \"profile\", \"purpose\": \"用于显示个性化欢迎语\" },\n"
                                 "    { \"scope\": \"contacts.pick\", \"purpose\": \"用于您主动分享笔记给好友\" },\n"
                                 "    { \"scope\": \"message.send\", \"purpose\": \"用于发送您确认的小程序卡片\" }\n"
                                 "  ],\n"
                                 "  \"network\": { \"allowed_domains\": [\"api.notes.example.com\"] },\n"
                                 "  \"csp\": \"default-src none; script-src none; connect-src none\"\n"
                                 "}";
    EXPECT_EQ(MiniProgramStore::sampleManifestJSON("mini.notes", "notes.example.com"), expected);
    const auto m = parseMiniManifest(expected, address("https://x.example/manifest.json"));
    EXPECT_EQ(m.permissions.size(), 3u);
    // The csp line has to stay equal to the store's own policy constant, so the two must change
    // together.
    EXPECT_EQ(m.csp, MiniProgramStore::cspPolicy);
    // Ids that would break the document are escaped, not pasted in.
    const std::string odd = "a\",\"app_id\":\"b";
    // Pasted in raw, this id would close its string early and make the document carry two app_id
    // keys, a and b. Parsing must give back the whole odd text as one id, and the quote in the
    // domain must not break the document either.
    EXPECT_EQ(parseMiniManifest(MiniProgramStore::sampleManifestJSON(odd, "d\""), address("https://x.example/m")).appID,
              odd);
}

} // namespace
} // namespace zuno

/*
 * Drives MiniBridgePolicy against a fake host and checks the order in which a call is judged: a
 * program must be active and its bridge running, then come the name, the scopes, the fetch target,
 * the quota and the confirmation. The policy reads manifest, state and grants from the host and
 * writes back state, audits and the API waiting for confirmation. It keeps only the call counts
 * itself. An admitted call goes to the host's handlers when there are some, and their outcome
 * becomes the response and the audit code.
 */
#include <gtest/gtest.h>

#include "app/MiniProgram/MiniBridgeHandlers.hpp"
#include "app/MiniProgram/MiniBridgePolicy.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/ui/Clock.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
namespace {

using nlohmann::json;
using test::runTask;
using Code = MiniBridgeErrorCode;
namespace hs = mini_host_state;

// The default domain is written with capitals on purpose of comparison: tests fetch
// api.example.com in small letters and still pass the domain check.
IOSMiniManifest manifest(std::string appID, std::vector<std::string> scopes, std::set<std::string> domains = {"API.example.com"}) {
    std::vector<MiniPermission> permissions;
    for (auto& s : scopes) permissions.push_back({s, "why"});
    return IOSMiniManifest{appID, "Demo", "1.0.0", "dev.example.com", "index.html", URL{}, permissions, domains, ""};
}

// Starts as a running host with no program, no grants and no handlers. Tests set just what the
// case needs and read back what the policy changed.
struct FakeHost : MiniBridgePolicy::Host {
    std::optional<IOSMiniManifest> manifest;
    MiniHostState state = hs::Running{};
    std::set<std::string> granted;
    std::vector<MiniBridgeAuditEvent> audits;
    // Empty by default. The policy then answers admitted calls with "OK" itself, which lets the
    // quota be tested without real handlers.
    std::shared_ptr<MiniBridgeHandlers> handlers;
    // The connect-src part is what stops a fetch. A later test leaves it out, and the same kind of
    // call then reaches the handlers.
    std::string csp = "default-src none; script-src none; connect-src none";
    std::optional<std::string> pending;

    // Hands out a reference to the live member, so a manifest swapped while a call waits is
    // visible to that call when it resumes.
    const std::optional<IOSMiniManifest>& activeManifest() const override { return manifest; }
    const MiniHostState& hostState() const override { return state; }
    void setHostState(MiniHostState s) override { state = std::move(s); }
    bool isGranted(const std::string& scope) const override { return granted.contains(scope); }
    void audit(MiniBridgeAuditEvent e) override { audits.push_back(std::move(e)); }
    std::shared_ptr<MiniBridgeHandlers> bridgeHandlers() const override { return handlers; }
    std::string_view cspPolicy() const override { return csp; }
    void setPendingSensitiveAPI(std::optional<std::string> api) override { pending = std::move(api); }

    // Flattens each audit to "app api code" so that a whole sequence compares as one list.
    std::vector<std::string> auditCodes() const {
        std::vector<std::string> codes;
        for (const auto& a : audits) codes.push_back(a.appID + " " + a.api + " " + a.resultCode);
        return codes;
    }
};

struct Policy : ::testing::Test {
    FakeHost host;
    // Holds the call counts across calls, while the host can be replaced between them.
    MiniBridgePolicy policy;
    // Leaving allowOnce out means that nobody has confirmed this single call, which matters for
    // sensitive APIs even when their scope is granted.
    MiniBridgeResponse call(const std::string& api, json args = json::object(), std::optional<bool> allowOnce = std::nullopt) {
        return runTask(policy.callBridge(host, api, std::move(args), allowOnce));
    }
};

TEST_F(Policy, RefusesInChainOrderWithCodeMessageStateAndAudit) {
    struct Case {
        const char* name;
        std::optional<IOSMiniManifest> manifest;
        MiniHostState state;
        std::set<std::string> granted;
        std::string api;
        json args;
        Code code;
        std::string message;
        // Refusals differ in what the user gets to see: fetch refusals turn the host into a
        // visible error, while the others leave its state alone.
        MiniHostState stateAfter;
    };
    const auto all = manifest("demo", {"profile", "share.open", "message.send"});
    // Several rows break two rules at once to fix the order. An unknown name on a closed host
    // gives the bridge error, so state comes first. A scope that is granted but not declared gives
    // the declaration error, so grants come later. For fetch, the host in the url decides and a
    // separate "host" argument is ignored. Without a url there is no domain to refuse, and the
    // call falls through to the CSP check.
    const Case cases[] = {
        {"crashed", all, hs::Crashed{"x"}, {}, "zuno.storage.get", {}, Code::bridgeCrashed, "Bridge is not running", hs::Crashed{"x"}},
        {"idle", all, hs::Idle{}, {}, "zuno.storage.get", {}, Code::bridgeCrashed, "Bridge is not running", hs::Idle{}},
        {"closed", all, hs::Closed{}, {}, "zuno.nope", {}, Code::bridgeCrashed, "Bridge is not running", hs::Closed{}},
        {"connecting", all, hs::BridgeConnecting{}, {}, "zuno.storage.get", {}, Code::bridgeCrashed, "Bridge is not running",
         hs::BridgeConnecting{}},
        {"unknown api", all, hs::Running{}, {}, "zuno.nope", {}, Code::notAvailableInV1, "zuno.nope is not available in V1", hs::Running{}},
        {"letter case", all, hs::Running{}, {}, "zuno.UI.showToast", {}, Code::notAvailableInV1,
         "zuno.UI.showToast is not available in V1", hs::Running{}},
        {"undeclared", manifest("demo", {}), hs::Running{}, {"profile"}, "zuno.auth.requestUser", {}, Code::permissionNotDeclared,
         "Manifest did not declare profile", hs::Running{}},
        {"not granted", all, hs::Running{}, {"share.open"}, "zuno.auth.requestUser", {}, Code::permissionDenied,
         "User did not grant profile", hs::Running{}},
        {"fetch elsewhere", all, hs::Running{}, {}, "zuno.request.fetch", {{"url", "https://evil.example.com/x"}},
         Code::permissionDenied, "Domain is not whitelisted", hs::VisibleError{"DOMAIN_NOT_ALLOWED"}},
        {"fetch names an allowed host but goes elsewhere", all, hs::VisibleError{"QUOTA_EXCEEDED"}, {}, "zuno.request.fetch",
         {{"url", "https://evil.example.com/x"}, {"host", "API.example.com"}}, Code::permissionDenied, "Domain is not whitelisted",
         hs::VisibleError{"DOMAIN_NOT_ALLOWED"}},
        {"fetch to a subdomain", all, hs::Running{}, {}, "zuno.request.fetch", {{"url", "https://x.api.example.com/"}},
         Code::permissionDenied, "Domain is not whitelisted", hs::VisibleError{"DOMAIN_NOT_ALLOWED"}},
        {"fetch to an allowed host", all, hs::Running{}, {}, "zuno.request.fetch", {{"url", "https://api.example.com/x"}},
         Code::permissionDenied, "CSP blocks raw network access", hs::VisibleError{"CSP_BLOCKED"}},
        {"fetch without an address", all, hs::VisibleError{"DOMAIN_NOT_ALLOWED"}, {}, "zuno.request.fetch", {{"host", "API.example.com"}},
         Code::permissionDenied, "CSP blocks raw network access", hs::VisibleError{"CSP_BLOCKED"}},
        {"sensitive without confirmation", all, hs::Running{}, {"share.open"}, "zuno.share.open", {}, Code::userCancelled,
         "User cancelled per-call authorization", hs::Running{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host per row, so one row's state and audits cannot satisfy the next row's checks.
        host = FakeHost{};
        host.manifest = c.manifest;
        host.state = c.state;
        host.granted = c.granted;
        const auto r = call(c.api, c.args);
        EXPECT_EQ(r, (MiniBridgeResponse{false, c.api, std::nullopt, MiniBridgeError(c.code, c.message)}));
        // Only a bridge that is not running may be worth another try; the other refusals here
        // would come out the same.
        EXPECT_EQ(r.error->retryable, c.code == Code::bridgeCrashed);
        EXPECT_EQ(host.state, c.stateAfter);
        // Exactly one audit per refused call, with the same code as the response.
        EXPECT_EQ(host.auditCodes(), (std::vector<std::string>{"demo " + c.api + " " + std::string(rawValue(c.code))}));
    }

    host = FakeHost{};
    EXPECT_EQ(call("zuno.storage.get"),
              (MiniBridgeResponse{false, "zuno.storage.get", std::nullopt, MiniBridgeError(Code::invalidArg, "No active mini program")}));
    EXPECT_TRUE(host.audits.empty()) << "no program, no audit";
}

TEST_F(Policy, CountsOnlyCallsPastTheChecksAndResetsThemPerContainer) {
    host.manifest = manifest("demo", {"message.send", "share.open"});
    host.granted = {"message.send", "share.open"};
    // The first three calls are refused before the counter: unknown name, foreign domain, CSP. The
    // fourth is refused for lack of confirmation, yet it is counted, so counting comes before the
    // confirmation step.
    call("zuno.nope");
    call("zuno.request.fetch", {{"url", "https://evil.example.com/"}});
    call("zuno.request.fetch", {{"url", "https://api.example.com/"}});
    call("zuno.share.open");
    EXPECT_EQ(policy.callCounts(), (std::map<std::string, int>{{"zuno.share.open", 1}}));
    // Remembers which API waits for the user's yes, so that the host can ask for it.
    EXPECT_EQ(host.pending, "zuno.share.open");

    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        const auto r = call("zuno.message.send");
        EXPECT_TRUE(r.ok) << "no handlers: admitted calls answer OK";
        EXPECT_EQ(r.result, "OK");
    }
    // The fetches above left a visible error behind. Going back to running proves that the quota
    // error below is set by the eleventh call.
    host.state = hs::Running{};
    EXPECT_EQ(call("zuno.message.send").error, MiniBridgeError(Code::quotaExceeded, "API quota exceeded"));
    EXPECT_EQ(host.state, MiniHostState(hs::VisibleError{"QUOTA_EXCEEDED"}));
    EXPECT_EQ(call("zuno.message.send").error->code, Code::quotaExceeded) << "a visible error still takes calls";
    // Ten admitted and two refused calls: a call over the quota still raises the count.
    EXPECT_EQ(policy.callCounts().at("zuno.message.send"), 12);

    // Clears the counts. The host is still showing the quota error, and the next call is admitted
    // all the same.
    policy.containerStarted();
    EXPECT_TRUE(policy.callCounts().empty());
    EXPECT_TRUE(call("zuno.message.send").ok) << "a new container starts a new quota";

    // The same call as before, now confirmed. It passes and clears the pending API.
    const auto confirmed = call("zuno.share.open", json::object(), true);
    EXPECT_TRUE(confirmed.ok);
    EXPECT_FALSE(host.pending);
    EXPECT_EQ(host.audits.back().resultCode, "OK");
}

TEST_F(Policy, HandlersAnswerWithTheirOutcomeAndNotAvailableStaysAnError) {
    auto clock = std::make_shared<ui::ManualClock>();
    ui::setClock(clock);
    auto toasts = std::make_shared<MiniToastCenter>();
    MiniBridgeHandlers::Options options;
    options.toasts = toasts;
    host.handlers = std::make_shared<MiniBridgeHandlers>(std::make_shared<MiniNetworkProxy>(std::vector<std::string>{"api.example.com"}),
                                                         MiniBridgeHandlers::Storage{}, options);
    host.manifest = manifest("demo", {"message.send"});
    host.granted = {"message.send"};

    // A handler that succeeds without a result gives a response without one. "OK" as a result
    // belongs to the case without handlers.
    EXPECT_EQ(call("zuno.storage.set", {{"key", "k"}, {"value", "v"}}), (MiniBridgeResponse{true, "zuno.storage.set", std::nullopt, std::nullopt}));
    // The handler's JSON object reaches the response as compact text.
    EXPECT_EQ(call("zuno.storage.get", {{"key", "k"}}).result, R"({"value":"v"})");
    EXPECT_EQ(call("zuno.storage.get", {{"key", 1}}).error, MiniBridgeError(Code::invalidArg, "Missing key"));
    // The policy knows this name and admits it, since it is declared and granted; the refusal
    // comes from the handlers. It must not turn into a success, nor be audited as one.
    EXPECT_EQ(call("zuno.message.send"), (MiniBridgeResponse{false, "zuno.message.send", std::nullopt,
                                                            MiniBridgeError(Code::notAvailableInV1, "zuno.message.send is not available in V1")}));
    // A host whose policy lets connections out hands fetches to the handlers and their proxy.
    host.csp = "default-src none";
    // With no usable url the domain check has nothing to compare, so the handlers are the ones to
    // reject the argument.
    EXPECT_EQ(call("zuno.request.fetch", {{"url", 5}}).error, MiniBridgeError(Code::invalidArg, "Missing or invalid url"));
    EXPECT_EQ(host.auditCodes(), (std::vector<std::string>{"demo zuno.storage.set OK", "demo zuno.storage.get OK",
                                                           "demo zuno.storage.get INVALID_ARG",
                                                           "demo zuno.message.send NOT_AVAILABLE_IN_V1",
                                                           "demo zuno.request.fetch INVALID_ARG"}));

    // A call that waits is audited under the program it began with.
    toasts->presenterAppeared();
    std::optional<MiniBridgeResponse> answer;
    // Spawned because the toast holds the call open until the clock moves, which leaves time to
    // change the host in between.
    asio::co_spawn(mainExecutor(), policy.callBridge(host, "zuno.ui.showToast", {{"message", "hi"}}, std::nullopt),
                   [&](std::exception_ptr, MiniBridgeResponse r) { answer = r; });
    runUntilIdle();
    // Another program takes over while the first one's toast is still up. The audit must name the
    // program that made the call, so the app id has to be taken before the wait.
    host.manifest = manifest("other", {});
    clock->advance(std::chrono::seconds(2));
    runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(host.audits.back().appID, "demo");
    ui::setClock(nullptr);
}

} // namespace
} // namespace zuno

/*
 * Runs MiniBridgeHandlers directly, without the policy that decides whether a call is admitted,
 * and checks the outcome of each call: a result, plain success, or an error with code and message.
 * Most calls go through the fixture's helper, which runs the handler coroutine to its end. Toasts
 * are the exception, because they wait on a manual clock that the test itself must advance.
 * Storage lives inside the handlers object, so replacing that object in a test starts again with
 * empty storage and new limits.
 */
#include <gtest/gtest.h>

#include <regex>

#include "app/MiniProgram/MiniBridgeHandlers.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/ui/Clock.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
namespace {

using nlohmann::json;
using test::runTask;

// Members initialise in the order they are declared, and make() copies toasts into the options.
// toasts therefore has to stay above handlers.
struct Handlers : ::testing::Test {
    std::shared_ptr<ui::ManualClock> clock = std::make_shared<ui::ManualClock>();
    std::shared_ptr<MiniToastCenter> toasts = std::make_shared<MiniToastCenter>();
    std::unique_ptr<MiniBridgeHandlers> handlers = make({"api.example.com"});

    // The clock is installed through a free function instead of being handed to the handlers, so
    // it has to be in place before a toast starts to wait and is taken out again after each test.
    void SetUp() override { ui::setClock(clock); }
    void TearDown() override { ui::setClock(nullptr); }

    std::unique_ptr<MiniBridgeHandlers> make(std::vector<std::string> domains, MiniNetworkProxy::Options proxyOptions = {}) {
        MiniBridgeHandlers::Options o;
        o.toasts = toasts;
        // A fixed time makes the token text predictable. The storage limits are not set here, so
        // handlers built by make() run with the defaults.
        o.nowSeconds = [] { return std::int64_t{1765766400}; };
        return std::make_unique<MiniBridgeHandlers>(std::make_shared<MiniNetworkProxy>(domains, proxyOptions),
                                                    MiniBridgeHandlers::Storage{}, o);
    }
    // Blocks until the handler has answered. A toast that is really shown cannot go through here,
    // since nothing would advance the clock meanwhile; such tests spawn the coroutine themselves.
    MiniHandlerOutcome call(const std::string& api, json args = json::object(), const std::string& app = "demo") {
        return runTask(handlers->handle(api, std::move(args), app));
    }
};

void expectError(const MiniHandlerOutcome& o, MiniBridgeErrorCode code, const std::string& message) {
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.result);
    // Guards the dereferences below. A failed assertion leaves this helper but not the calling
    // test, which goes on with its next check.
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, code);
    EXPECT_EQ(o.error->message, message);
}

TEST_F(Handlers, AnswersNotAvailableForEveryNameV1DoesNotImplement) {
    // Names are matched exactly, so an existing name in other letter case is as unknown as a
    // missing one. The empty name still gets the same message, which then starts with a space.
    for (const char* api : {"zuno.share.open", "zuno.contacts.pick", "zuno.message.send", "zuno.ui.showActionSheet",
                            "zuno.media.chooseImage", "zuno.media.chooseVideo", "zuno.Storage.get", "ZUNO.UI.SHOWTOAST", ""}) {
        SCOPED_TRACE(api);
        expectError(call(api), MiniBridgeErrorCode::notAvailableInV1, std::string(api) + " is not available in V1");
    }
}

TEST_F(Handlers, MakesUpAUserAndAPlaceholderTokenOnTheDevice) {
    const auto first = call("zuno.auth.requestUser");
    ASSERT_TRUE(first.ok);
    // Five digits with no leading zero, so the number lies between 10000 and 99999.
    EXPECT_TRUE(std::regex_match(first.result->at("mini_user_id").get<std::string>(), std::regex("user_[1-9][0-9]{4}")));
    EXPECT_EQ(first.result->at("nickname"), "Zunora 用户");
    EXPECT_EQ(first.result->at("avatar"), "");
    // Pins the exact set of fields: a further field about the user would fail here.
    EXPECT_EQ(first.result->size(), 3u);
    std::set<std::string> ids;
    // The set folds repeats. Two equal draws are possible among twenty, so the check asks for more
    // than one distinct id and not for twenty.
    for (int i = 0; i < 20; ++i) ids.insert(call("zuno.auth.requestUser").result->at("mini_user_id").get<std::string>());
    EXPECT_GT(ids.size(), 1u) << "drawn anew on every call";

    const auto token = call("zuno.auth.getMiniToken", json::object(), "demo.app");
    ASSERT_TRUE(token.ok);
    // The token is the app id, a dot and the seconds from the injected clock. It is the same for
    // every call within one second.
    EXPECT_EQ(*token.result, (json{{"token", "demo.app.1765766400"}}));
}

TEST_F(Handlers, StorageIsPerAppAndTakesOnlyTextKeys) {
    // Reading a key that was never stored succeeds with a null value, which a page can tell apart
    // from a stored empty text.
    auto get = [&](const json& key, const std::string& app = "demo") { return call("zuno.storage.get", {{"key", key}}, app); };
    EXPECT_EQ(*get("k").result, (json{{"value", nullptr}})) << "nothing stored yet";
    ASSERT_TRUE(call("zuno.storage.set", {{"key", "k"}, {"value", "v1"}}).ok);
    ASSERT_TRUE(call("zuno.storage.set", {{"key", "k"}, {"value", "v2"}}).ok);
    // A write succeeds without any result, also when it repeats the value already stored.
    EXPECT_FALSE(call("zuno.storage.set", {{"key", "k"}, {"value", "v2"}}).result);
    EXPECT_EQ(*get("k").result, (json{{"value", "v2"}}));
    EXPECT_EQ(*get("K").result, (json{{"value", nullptr}}));
    EXPECT_EQ(*get("k", "other").result, (json{{"value", nullptr}}));
    // A missing or non-text value does not fail the call; it is stored as empty text. Keys are
    // treated more strictly, as the loop below shows.
    ASSERT_TRUE(call("zuno.storage.set", {{"key", "empty"}}).ok);
    ASSERT_TRUE(call("zuno.storage.set", {{"key", "num"}, {"value", 5}}).ok);
    EXPECT_EQ(*get("empty").result, (json{{"value", ""}}));
    EXPECT_EQ(*get("num").result, (json{{"value", ""}}));

    for (const json& bad : {json(5), json(nullptr), json::array({"k"})}) {
        expectError(get(bad), MiniBridgeErrorCode::invalidArg, "Missing key");
        expectError(call("zuno.storage.set", {{"key", bad}, {"value", "x"}}), MiniBridgeErrorCode::invalidArg, "Missing key");
    }
    expectError(call("zuno.storage.get"), MiniBridgeErrorCode::invalidArg, "Missing key");
    // Comparing the whole map also shows what left no trace: the refused keys, the read of "K",
    // and the read under "other", which created no entry for that program.
    EXPECT_EQ(handlers->storage(), (MiniBridgeHandlers::Storage{{"demo", {{"k", "v2"}, {"empty", ""}, {"num", ""}}}}));
}

TEST_F(Handlers, StorageIsCappedPerProgramInKeysAndBytes) {
    MiniBridgeHandlers::Options o;
    // Small limits let each bound be met with one-letter keys. Three keys with one-byte values
    // take 6 of the 20 bytes, so the fourth key fails on the key count and not on size.
    o.storageMaxKeys = 3;
    o.storageMaxBytes = 20;
    handlers = std::make_unique<MiniBridgeHandlers>(std::make_shared<MiniNetworkProxy>(std::vector<std::string>{}),
                                                    MiniBridgeHandlers::Storage{}, o);
    auto set = [&](const std::string& key, const std::string& value, const std::string& app = "demo") {
        return call("zuno.storage.set", {{"key", key}, {"value", value}}, app);
    };
    const std::string fullKeys = "Storage is full: at most 3 keys per mini program";
    const std::string fullBytes = "Storage is full: at most 20 bytes per mini program";
    ASSERT_TRUE(set("a", "1").ok);
    ASSERT_TRUE(set("b", "2").ok);
    ASSERT_TRUE(set("c", "3").ok);
    expectError(set("d", "4"), MiniBridgeErrorCode::quotaExceeded, fullKeys);
    EXPECT_TRUE(set("a", "11").ok) << "a key already kept may change";
    EXPECT_TRUE(set("d", "4", "other").ok) << "each program has its own room";
    // Keys and values count: b and c keep 4 bytes, so "a" may take a value of 15 bytes, not 16.
    expectError(set("a", std::string(16, 'x')), MiniBridgeErrorCode::quotaExceeded, fullBytes);
    EXPECT_EQ(*call("zuno.storage.get", {{"key", "a"}}).result, (json{{"value", "11"}})) << "a refused write keeps the old value";
    // This fills the room exactly: 1 + 15 for "a" and 2 each for "b" and "c" make 20. The next
    // write would make 21 and is refused.
    ASSERT_TRUE(set("a", std::string(15, 'x')).ok);
    expectError(set("b", "22"), MiniBridgeErrorCode::quotaExceeded, fullBytes);
    ASSERT_TRUE(set("a", "").ok) << "a smaller value frees room";
    // With "a" emptied, 1 + 11 + 2 = 14 bytes are in use after this write. The old value of a key
    // is given back before the new one is counted.
    EXPECT_TRUE(set("b", std::string(10, 'y')).ok);
    EXPECT_EQ(handlers->storage(), (MiniBridgeHandlers::Storage{{"demo", {{"a", ""}, {"b", std::string(10, 'y')}, {"c", "3"}}},
                                                               {"other", {{"d", "4"}}}}));

    // The defaults: a program writing 15 KB values under new keys is stopped near 1 MB.
    handlers = make({});
    // One value is 15360 bytes. 68 of them are 1044480 bytes, and their keys add 10 x 4 + 58 x 5 =
    // 330, so 1044810 fit below 1048576. The 69th entry would reach 1060175.
    const std::string value(15 * 1024, 'v');
    int kept = 0;
    std::optional<MiniHandlerOutcome> refused;
    // The upper bound ends the loop even if no limit ever applies; the assertion after it then
    // reports that.
    for (int i = 0; i < 3000 && !refused; ++i) {
        auto r = set("key" + std::to_string(i), value);
        if (r.ok) ++kept;
        else refused = r;
    }
    ASSERT_TRUE(refused);
    expectError(*refused, MiniBridgeErrorCode::quotaExceeded, "Storage is full: at most 1048576 bytes per mini program");
    EXPECT_EQ(kept, 68);
}

TEST_F(Handlers, AToastStaysForItsDurationOnTheClockAndNeedsAPresenter) {
    // No screen presents toasts: answered at once, nothing shown.
    EXPECT_TRUE(call("zuno.ui.showToast", {{"message", "hi"}}).ok);
    EXPECT_TRUE(toasts->toasts.get().empty());

    toasts->presenterAppeared();
    std::optional<MiniHandlerOutcome> answer;
    // Spawned rather than awaited, because the answer comes when the toast goes away and the clock
    // stands still until the test moves it.
    asio::co_spawn(mainExecutor(), handlers->handle("zuno.ui.showToast", {{"message", "保存成功"}}, "demo"),
                   [&](std::exception_ptr, MiniHandlerOutcome o) { answer = o; });
    // Lets the coroutine show its toast and reach its wait. Advancing the clock before this would
    // not count towards the toast's duration.
    runUntilIdle();
    ASSERT_EQ(toasts->toasts.get().size(), 1u);
    EXPECT_EQ(toasts->toasts.get()[0].message, "保存成功");
    // One millisecond short of the two seconds, to prove that neither the toast nor the answer
    // goes early. The single millisecond that follows ends both.
    clock->advance(std::chrono::milliseconds(1999));
    runUntilIdle();
    EXPECT_FALSE(answer);
    EXPECT_EQ(toasts->toasts.get().size(), 1u);
    clock->advance(std::chrono::milliseconds(1));
    runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_FALSE(answer->result);
    EXPECT_TRUE(toasts->toasts.get().empty());

    // Without a message the toast is empty; two at once stand side by side.
    for (const json& args : {json::object(), json{{"message", 3}}})
        asio::co_spawn(mainExecutor(), handlers->handle("zuno.ui.showToast", args, "demo"), asio::detached);
    runUntilIdle();
    ASSERT_EQ(toasts->toasts.get().size(), 2u);
    EXPECT_EQ(toasts->toasts.get()[0].message, "");
    EXPECT_EQ(toasts->toasts.get()[1].message, "");
    // Both toasts began at the same clock time, so one step ends the two of them.
    clock->advance(std::chrono::seconds(2));
    runUntilIdle();
    EXPECT_TRUE(toasts->toasts.get().empty());
    toasts->presenterDisappeared();
}

TEST_F(Handlers, FetchReadsItsArgumentsAndGoesThroughTheProxy) {
    test::FakeServer server;
    // The reply echoes the method and the Authorization header it received, which lets the test
    // see from the body alone what the proxy sent on.
    server.handleHttp("/data", [](const test::FakeHttpRequest& r) {
        return test::FakeReply::http(r.method == "DELETE" ? 500 : 200, bytesOf("体:" + r.method + ":" + r.authorization))
            .withHeader("X-Answer", "yes");
    });
    // These two bytes are not valid UTF-8, so the body cannot be handed to the page as text.
    server.handleHttp("/binary", [](const test::FakeHttpRequest&) { return test::FakeReply::http(200, Bytes{0xff, 0xfe}); });
    // Late, not silent: a silent plain answer closes the connection at once.
    server.handleHttp("/slow", [](const test::FakeHttpRequest&) { return test::FakeReply::http(200).after(std::chrono::seconds(20)); });
    server.handleHttp("/out", [](const test::FakeHttpRequest&) {
        return test::FakeReply::http(302).withHeader("Location", "http://localhost/elsewhere");
    });
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    MiniNetworkProxy::Options proxyOptions;
    // Far below the 20 seconds of the slow reply, so that case ends by timeout and the test stays
    // quick.
    proxyOptions.timeout = std::chrono::milliseconds(300);
    proxyOptions.developmentServer = base;
    handlers = make({"127.0.0.1"}, proxyOptions);

    // The last address is text but has a space in its host, so it does not parse. The check on
    // receivedHttp below confirms that none of these calls reached the server.
    for (const json& url : {json(nullptr), json(5), json("http://exa mple.com/")}) {
        expectError(call("zuno.request.fetch", {{"url", url}}), MiniBridgeErrorCode::invalidArg, "Missing or invalid url");
    }
    expectError(call("zuno.request.fetch"), MiniBridgeErrorCode::invalidArg, "Missing or invalid url");
    EXPECT_TRUE(server.receivedHttp().empty());

    auto ok = call("zuno.request.fetch", {{"url", base + "/data"}, {"method", "PATCH"},
                                          {"headers", {{"Authorization", "Bearer s"}, {"X-Key", "k"}}}, {"body", "payload"}});
    ASSERT_TRUE(ok.ok) << ok.error->message;
    EXPECT_EQ(ok.result->at("status"), 200);
    // Nothing follows the second colon: the caller's Authorization header did not arrive, although
    // the call itself went through.
    EXPECT_EQ(ok.result->at("body"), "体:PATCH:");
    EXPECT_EQ(ok.result->at("headers").at("X-Answer"), "yes");
    ASSERT_EQ(server.receivedHttp().size(), 1u);
    EXPECT_EQ(server.receivedHttp()[0].body, bytesOf("payload"));

    // A header of the wrong type drops every caller header; a non-text body sends none.
    call("zuno.request.fetch", {{"url", base + "/data"}, {"headers", {{"Authorization", "Bearer s"}, {"N", 1}}}, {"body", 5}});
    ASSERT_EQ(server.receivedHttp().size(), 2u);
    // No method was given, so GET is the default.
    EXPECT_EQ(server.receivedHttp()[1].method, "GET");
    EXPECT_TRUE(server.receivedHttp()[1].body.empty());

    // A 500 is an answer and not a failure of the call: the result carries the status, and it is
    // up to the page to judge it.
    EXPECT_EQ(call("zuno.request.fetch", {{"url", base + "/data"}, {"method", "DELETE"}}).result->at("status"), 500);
    EXPECT_EQ(call("zuno.request.fetch", {{"url", base + "/binary"}}).result->at("body"), "");

    expectError(call("zuno.request.fetch", {{"url", "https://api.example.com/x"}}), MiniBridgeErrorCode::permissionDenied,
                "Domain not in allowed_domains: api.example.com");
    expectError(call("zuno.request.fetch", {{"url", base + "/out"}}), MiniBridgeErrorCode::permissionDenied,
                "Domain not in allowed_domains: localhost");
    const auto slow = call("zuno.request.fetch", {{"url", base + "/slow"}});
    EXPECT_FALSE(slow.ok);
    ASSERT_TRUE(slow.error);
    EXPECT_EQ(slow.error->code, MiniBridgeErrorCode::networkError);
    // A timeout is marked as worth trying again.
    EXPECT_TRUE(slow.error->retryable);
    server.stop();
}

} // namespace
} // namespace zuno

/*
 * Tests the two directions of MiniBridge. Messages from a page come in through didReceive or as
 * raw bytes and become requests with an id, an API name and an argument object. Answers and events
 * go out as script text that calls the receiver in the page, and a fake page records that text for
 * comparison. Malformed input is dropped without a sound on the message road but throws on the raw
 * one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/MiniProgram/MiniBridge.hpp"
#include "tests/app/MiniProgram/FakeMiniPage.hpp"

namespace zuno {
namespace {

using nlohmann::json;

// The callback keeps a pointer to this object, so a Received must stay where it was built.
// requests is declared first and thus outlives the bridge that writes to it.
struct Received {
    std::vector<MiniBridgeRequest> requests;
    MiniBridge bridge{[this](MiniBridgeRequest r) { requests.push_back(std::move(r)); }};
};

TEST(MiniBridge, TurnsWellFormedMessagesIntoRequestsAndDropsTheRest) {
    struct Case {
        const char* name;
        const char* handler;
        json body;
        // Empty means that the message must be dropped without a request.
        std::optional<MiniBridgeRequest> expected;
    };
    const json args{{"key", "k"}, {"n", 1}, {"nested", {{"a", json::array({1, nullptr})}}}};
    // An id counts by its value and not its JSON type: 9.0 is taken as 9, while 7.5, the text "7"
    // and 1e19 are not. The largest id is 9223372036854775807, and one more no longer fits.
    // Arguments are more lenient: an array, a null or nothing at all becomes an empty object, so
    // handlers can count on an object.
    const Case cases[] = {
        {"with args", "zunoBridge", {{"random_id", 7}, {"api", "zuno.storage.get"}, {"args", args}},
         MiniBridgeRequest{7, "zuno.storage.get", args}},
        {"without args", "zunoBridge", {{"random_id", 7}, {"api", "zuno.storage.get"}},
         MiniBridgeRequest{7, "zuno.storage.get", json::object()}},
        {"args as array", "zunoBridge", {{"random_id", 7}, {"api", "x"}, {"args", json::array({1})}},
         MiniBridgeRequest{7, "x", json::object()}},
        {"args as null", "zunoBridge", {{"random_id", 7}, {"api", "x"}, {"args", nullptr}}, MiniBridgeRequest{7, "x", json::object()}},
        {"integral double id", "zunoBridge", {{"random_id", 9.0}, {"api", "x"}}, MiniBridgeRequest{9, "x", json::object()}},
        {"negative id", "zunoBridge", {{"random_id", -3}, {"api", "x"}}, MiniBridgeRequest{-3, "x", json::object()}},
        {"largest id", "zunoBridge", {{"random_id", std::numeric_limits<std::int64_t>::max()}, {"api", "x"}},
         MiniBridgeRequest{std::numeric_limits<std::int64_t>::max(), "x", json::object()}},
        {"other handler", "otherBridge", {{"random_id", 7}, {"api", "x"}}, std::nullopt},
        {"body as JSON text", "zunoBridge", json(R"({"random_id":7,"api":"x"})"), std::nullopt},
        {"body as number", "zunoBridge", json(7), std::nullopt},
        {"body as array", "zunoBridge", json::array({7, "x"}), std::nullopt},
        {"id as text", "zunoBridge", {{"random_id", "7"}, {"api", "x"}}, std::nullopt},
        {"fractional id", "zunoBridge", {{"random_id", 7.5}, {"api", "x"}}, std::nullopt},
        {"id past Int64", "zunoBridge", {{"random_id", 9223372036854775808ull}, {"api", "x"}}, std::nullopt},
        {"id as huge double", "zunoBridge", {{"random_id", 1e19}, {"api", "x"}}, std::nullopt},
        {"id missing", "zunoBridge", {{"api", "x"}}, std::nullopt},
        {"api missing", "zunoBridge", {{"random_id", 7}}, std::nullopt},
        {"api as number", "zunoBridge", {{"random_id", 7}, {"api", 3}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bridge per row, so the number of requests belongs to this message alone.
        Received r;
        r.bridge.didReceive(c.handler, c.body);
        if (c.expected) {
            ASSERT_EQ(r.requests.size(), 1u);
            EXPECT_EQ(r.requests[0], *c.expected);
        } else {
            EXPECT_TRUE(r.requests.empty());
        }
        // The raw-bytes road applies the same rules to the same body.
        if (std::string_view(c.handler) != "zunoBridge") continue;
        // Rows for another handler were skipped above, since the raw road is given no handler name
        // to judge.
        if (c.expected) {
            EXPECT_EQ(MiniBridge::deserializeRequest(c.body.dump()), *c.expected);
        } else if (c.body.is_structured()) {
            try {
                MiniBridge::deserializeRequest(c.body.dump());
                // Reached when nothing was thrown. Scalar bodies do not come this far: they fail
                // with another kind of error, which the next test covers.
                ADD_FAILURE() << "accepted";
            } catch (const MiniBridgeError& e) {
                EXPECT_EQ(e, MiniBridgeError(MiniBridgeErrorCode::invalidArg, "Invalid bridge request format"));
            }
        }
    }
}

TEST(MiniBridge, RawBytesThatAreNotAJsonContainerThrowTheReadersError) {
    // "7", a quoted text and null are valid JSON, but no object or array. They must fail in the
    // same way as broken text and not as a badly shaped request.
    for (const char* bytes : {"", "{", "not json", "7", "\"text\"", "null"}) {
        SCOPED_TRACE(bytes);
        try {
            MiniBridge::deserializeRequest(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const MiniBridgeError&) {
            // The specific type is caught first, so the broader catch below passes only for other
            // exceptions.
            ADD_FAILURE() << "a shape error for text that is not a JSON container";
        } catch (const std::exception&) {
        }
    }
    // The counterpart: an array is a container, so it gets past the reader and fails on its shape.
    EXPECT_THROW(MiniBridge::deserializeRequest("[]"), MiniBridgeError);
}

// The text is compared byte for byte, so key order and spacing are part of the contract here. Keys
// come out in alphabetical order at each depth, and absent parts are left out instead of being
// sent as null.
TEST(MiniBridge, AnswersAreExactReceiverCallsWithSortedCompactJson) {
    struct Case {
        const char* name;
        bool ok;
        std::optional<json> result;
        std::optional<MiniBridgeError> error;
        const char* text;
    };
    // The last two rows cannot be written as JSON text. The library would print a NaN as null and
    // throws on invalid UTF-8, so both need handling of their own. The answer turns into a fixed
    // failure with the same id, even though ok was true, and the page still hears back about its
    // request. That fixed text has its own key order.
    const Case cases[] = {
        {"failure", false, std::nullopt, MiniBridgeError(MiniBridgeErrorCode::invalidArg, "Missing key"),
         R"(window.__ZUNO_RECEIVER__({"error":{"code":"INVALID_ARG","message":"Missing key"},"ok":false,"random_id":7,"type":"response"}))"},
        {"success without result", true, std::nullopt, std::nullopt,
         R"(window.__ZUNO_RECEIVER__({"ok":true,"random_id":7,"type":"response"}))"},
        {"text result", true, json("OK"), std::nullopt,
         R"(window.__ZUNO_RECEIVER__({"ok":true,"random_id":7,"result":"OK","type":"response"}))"},
        {"object result sorted inside", true, json{{"value", nullptr}, {"b", {{"z", 1}, {"a", "é\"\n"}}}}, std::nullopt,
         R"(window.__ZUNO_RECEIVER__({"ok":true,"random_id":7,"result":{"b":{"a":"é\"\n","z":1},"value":null},"type":"response"}))"},
        {"empty text result is kept", true, json(""), std::nullopt,
         R"(window.__ZUNO_RECEIVER__({"ok":true,"random_id":7,"result":"","type":"response"}))"},
        {"not finite", true, json(std::nan("")), std::nullopt,
         R"(window.__ZUNO_RECEIVER__({"type":"response","random_id":7,"ok":false,"error":{"code":"BRIDGE_CRASHED","message":"serialization failed"}}))"},
        {"not UTF-8", true, json(std::string("\xff\xfe")), std::nullopt,
         R"(window.__ZUNO_RECEIVER__({"type":"response","random_id":7,"ok":false,"error":{"code":"BRIDGE_CRASHED","message":"serialization failed"}}))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MiniBridge::serializeResponse(7, c.ok, c.result, c.error), c.text);
    }
}

TEST(MiniBridge, AnswersAndEventsReachOnlyALivePage) {
    Received r;
    // Not kept for later either: the page attached next does not see this answer.
    r.bridge.sendResponse(1, true, json("OK"), std::nullopt); // nothing attached: dropped quietly
    auto page = std::make_shared<test::FakeMiniPage>();
    r.bridge.attach(page);
    r.bridge.sendResponse(1, true, json("OK"), std::nullopt);
    // Without a payload the field is missing from the event. With one, the outer keys keep the
    // order type, topic, payload, while the payload itself is sorted.
    r.bridge.sendEvent("app.show", std::nullopt);
    r.bridge.sendEvent("app.show", json{{"z", 1}, {"a", 2}});
    // Unlike an answer, an event that cannot be written has no request waiting for it, so it is
    // dropped and no failure is sent in its place.
    r.bridge.sendEvent("bad", json(std::numeric_limits<double>::infinity())); // not sent
    const std::vector<std::string> expected{
        R"(window.__ZUNO_RECEIVER__({"ok":true,"random_id":1,"result":"OK","type":"response"}))",
        R"(window.__ZUNO_RECEIVER__({"type":"event","topic":"app.show"}))",
        R"(window.__ZUNO_RECEIVER__({"type":"event","topic":"app.show","payload":{"a":2,"z":1}}))",
    };
    EXPECT_EQ(page->evaluated, expected);

    auto second = std::make_shared<test::FakeMiniPage>();
    // Attaching replaces the earlier page. The next answer goes to the second page, and the first
    // one still holds its three scripts.
    r.bridge.attach(second);
    r.bridge.sendResponse(2, false, std::nullopt, MiniBridgeError(MiniBridgeErrorCode::timeout, "slow"));
    EXPECT_EQ(page->evaluated.size(), 3u);
    ASSERT_EQ(second->evaluated.size(), 1u);
    // Ends the page's life, because the bridge does not share ownership of it. The bridge has to
    // notice this on its own; nobody detaches the page.
    second.reset();
    r.bridge.sendResponse(3, true, std::nullopt, std::nullopt); // the page is gone: nothing, no crash
    EXPECT_TRUE(r.requests.empty());
}

TEST(MiniBridge, ThePageScriptNamesTheBridgeAndTheReceiverAndRunsNoAnswerAsCode) {
    // The checks are plain text searches, so a forbidden word in a comment inside the script would
    // fail them as well.
    const std::string& script = MiniBridge::bridgeInjectionScript();
    for (const char* name : {"window.__ZUNO_BRIDGE__", "window.__ZUNO_RECEIVER__", "postMessage", "setReceiver", "JSON.parse"})
        EXPECT_NE(script.find(name), std::string::npos) << name;
    // Answers have to be read as data, so the ways to run text as code are ruled out, and so are
    // timers.
    for (const char* forbidden : {"eval(", "new Function", "setTimeout", "setInterval"})
        EXPECT_EQ(script.find(forbidden), std::string::npos) << forbidden;
}

} // namespace
} // namespace zuno

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "platform/async/MainExecutor.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/Host.hpp"
#include "platform/ui/WebHost.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace std::chrono_literals;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

struct CounterScreen : Component {
    State<int> count{0};
    State<std::string> name{""};
    View body() override {
        return VStack({Text("count " + std::to_string(*count)).accessibilityIdentifier("Count"),
                       Button("plus", [this] { count = *count + 1; }).accessibilityIdentifier("Plus"),
                       TextField("name", name.binding()).accessibilityIdentifier("Name"),
                       Text("<i>" + *name + "</i>").accessibilityIdentifier("Echo")});
    }
};

// Built outside the coroutines: GCC 12 miscompiles braced string initialisers in coroutine bodies.
std::string event(const std::string& type, const std::string& key, const std::string& value = {}) {
    nlohmann::json m;
    m["t"] = type;
    m["k"] = key;
    if (!value.empty()) m["v"] = value;
    return m.dump();
}

struct Fixture : ::testing::Test {
    std::shared_ptr<CounterScreen> screen = std::make_shared<CounterScreen>();
    std::unique_ptr<Host> host = std::make_unique<Host>(screen);
    std::unique_ptr<WebHost> web = std::make_unique<WebHost>(*host, WebHost::Options{});
    unsigned short port = web->start();

    // Runs a client coroutine on the main executor until it is done.
    template <class F>
    void client(F f) {
        bool done = false;
        std::exception_ptr error;
        asio::co_spawn(mainExecutor(), f(), [&](std::exception_ptr e) {
            error = e;
            done = true;
        });
        ASSERT_TRUE(runUntil([&] { return done; }, 10s));
        if (error) std::rethrow_exception(error);
    }

    Task<http::response<http::string_body>> get(std::string target, std::string hostHeader) {
        beast::tcp_stream s(co_await asio::this_coro::executor);
        co_await s.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), asio::use_awaitable);
        http::request<http::string_body> req{http::verb::get, target, 11};
        req.set(http::field::host, hostHeader);
        co_await http::async_write(s, req, asio::use_awaitable);
        beast::flat_buffer b;
        http::response<http::string_body> res;
        co_await http::async_read(s, b, res, asio::use_awaitable);
        co_return res;
    }

    std::string hostHeader() const { return "127.0.0.1:" + std::to_string(port); }
};

TEST_F(Fixture, ServesThePageOnlyToItsOwnHostName) {
    client([&]() -> Task<void> {
        auto res = co_await get("/", hostHeader());
        EXPECT_EQ(res.result(), http::status::ok);
        EXPECT_NE(res.body().find("data-testid=\"Plus\""), std::string::npos);
        EXPECT_NE(res.body().find("<script src=\"/app.js\">"), std::string::npos);
        EXPECT_NE(res[http::field::content_type].find("text/html"), std::string::npos);
        EXPECT_NE(res["Content-Security-Policy"].find("script-src 'self'"), std::string::npos);

        auto js = co_await get("/app.js", hostHeader());
        EXPECT_EQ(js.result(), http::status::ok);
        auto missing = co_await get("/etc/passwd", hostHeader());
        EXPECT_EQ(missing.result(), http::status::not_found);
        // A page of another site that resolves its name to us gets nothing.
        auto rebound = co_await get("/", "evil.example:" + std::to_string(port));
        EXPECT_EQ(rebound.result(), http::status::forbidden);
    });
}

TEST_F(Fixture, EventsFromThePageChangeStateAndComeBackAsPatches) {
    client([&]() -> Task<void> {
        websocket::stream<beast::tcp_stream> ws(co_await asio::this_coro::executor);
        co_await beast::get_lowest_layer(ws).async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                                           asio::use_awaitable);
        co_await ws.async_handshake(hostHeader(), "/ws", asio::use_awaitable);
        beast::flat_buffer b;
        co_await ws.async_read(b, asio::use_awaitable);
        auto full = nlohmann::json::parse(beast::buffers_to_string(b.data()));
        EXPECT_EQ(full["t"], "full");
        std::string html = full["html"];
        EXPECT_EQ(web->connectedClients(), 1u);

        // The key of the button, as the page would send it.
        auto keyOf = [&](const std::string& testId) {
            auto at = html.find("data-testid=\"" + testId + "\"");
            auto k = html.rfind("data-k=\"", at);
            return html.substr(k + 8, html.find('"', k + 8) - k - 8);
        };
        auto plus = keyOf("Plus");
        auto name = keyOf("Name");

        ws.text(true);
        co_await ws.async_write(asio::buffer(std::string("not json {")), asio::use_awaitable);
        co_await ws.async_write(asio::buffer(event("tap", "no-such-key")), asio::use_awaitable);
        co_await ws.async_write(asio::buffer(event("tap", plus)), asio::use_awaitable);
        b.clear();
        co_await ws.async_read(b, asio::use_awaitable);
        auto patch = nlohmann::json::parse(beast::buffers_to_string(b.data()));
        EXPECT_EQ(patch["t"], "patch");
        EXPECT_EQ(patch["ops"].size(), 1u) << patch.dump();
        EXPECT_EQ(patch["ops"][0]["op"], "replace");
        EXPECT_NE(patch["ops"][0]["html"].get<std::string>().find("count 1"), std::string::npos);

        co_await ws.async_write(asio::buffer(event("input", name, "<b>x</b>")), asio::use_awaitable);
        b.clear();
        co_await ws.async_read(b, asio::use_awaitable);
        auto typed = beast::buffers_to_string(b.data());
        EXPECT_NE(typed.find("&lt;i&gt;&lt;b&gt;x&lt;/b&gt;&lt;/i&gt;"), std::string::npos) << typed;
        EXPECT_EQ(typed.find("<b>x"), std::string::npos);
        co_await ws.async_close(websocket::close_code::normal, asio::use_awaitable);
    });
    EXPECT_EQ(*screen->count, 1);
    EXPECT_EQ(*screen->name, "<b>x</b>");
    EXPECT_EQ(web->patchMessagesSent(), 2u);
}

TEST_F(Fixture, MalformedPageEventsAreDroppedWithoutEffect) {
    std::string plusKey;
    for (auto* n : host->visibleNodes())
        if (n->accessibilityId == "Plus") plusKey = n->key;
    ASSERT_FALSE(plusKey.empty());
    const std::string messages[] = {
        "",
        "null",
        "[1,2,3]",
        "{\"t\":5}",
        "{\"t\":\"tap\",\"k\":7}",
        "{\"t\":\"tap\",\"k\":\"" + plusKey + "\",\"n\":\"two\"}",
        "{\"t\":\"drag\",\"k\":\"" + plusKey + "\",\"dx\":\"far\"}",
        "{\"t\":\"toggle\",\"k\":\"" + plusKey + "\",\"v\":\"yes\"}",
        "{\"t\":\"tab\",\"k\":\"xtabs\",\"i\":-1}",
        "{\"t\":\"scroll\",\"k\":\"" + plusKey + "\",\"y\":1e400}",
        std::string("{\"t\":\"input\",\"k\":\"") + plusKey + "\",\"v\":\"\xff\xfe\"}",
        "{\"t\":\"unknown\"}",
    };
    for (auto& m : messages) EXPECT_NO_THROW(web->handleEvent(m)) << m;
    runUntilIdle();
    EXPECT_EQ(*screen->count, 0) << "no malformed message may tap";
    web->handleEvent("{\"t\":\"tap\",\"k\":\"" + plusKey + "\"}");
    runUntilIdle();
    EXPECT_EQ(*screen->count, 1);
}

TEST_F(Fixture, RefusesAWebSocketFromAnotherOrigin) {
    client([&]() -> Task<void> {
        websocket::stream<beast::tcp_stream> ws(co_await asio::this_coro::executor);
        co_await beast::get_lowest_layer(ws).async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                                           asio::use_awaitable);
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& req) { req.set(http::field::origin, "https://evil.example"); }));
        auto [ec] = co_await ws.async_handshake(hostHeader(), "/ws", asio::as_tuple(asio::use_awaitable));
        EXPECT_TRUE(ec) << "the handshake must fail";
    });
    EXPECT_EQ(web->connectedClients(), 0u);
}

} // namespace

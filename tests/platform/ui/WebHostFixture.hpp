/*
 * Runs a web host inside the test process, over a small counter screen, and talks to it through
 * Beast HTTP and WebSocket streams on 127.0.0.1. Plain test code hands a coroutine to client(),
 * which waits until it ends; the coroutine awaits the request helpers and checks their answers.
 * fetch() makes that call itself, so it belongs in plain code. Page events are built as JSON from
 * node keys looked up in the host, and their effect can be read straight from the shared screen
 * object.
 */
#pragma once
// A web host over a small counter screen, and a client side to talk to it as a browser would.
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
#include "platform/ui/WebAccess.hpp"
#include "platform/ui/WebAuthentication.hpp"
#include "platform/ui/WebHost.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace std::chrono_literals;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;


namespace zuno::test::webhost {


// Echo puts the typed name between literal italic tags, so both the fixed text and the typed one
// have to be escaped on their way to the page.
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
inline std::string event(const std::string& type, const std::string& key, const std::string& value = {}) {
    // An empty value leaves "v" out, so a tap on key "x" becomes {"k":"x","t":"tap"}; an input
    // event that clears a field cannot be made here.
    nlohmann::json m;
    m["t"] = type;
    m["k"] = key;
    if (!value.empty()) m["v"] = value;
    return m.dump();
}

using WebSocket = websocket::stream<beast::tcp_stream>;

// Members are built in the order declared and destroyed in reverse, so web, which is given a
// reference to *host, goes before it.
template <class Screen>
struct FixtureOf : ::testing::Test {
    // Media let go stop answering at once, so a test sees each release.
    static WebHost::Options options() {
        WebHost::Options o;
        o.mediaReleaseGrace = {};
        return o;
    }
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    std::unique_ptr<Host> host = std::make_unique<Host>(screen);
    std::unique_ptr<WebHost> web = std::make_unique<WebHost>(*host, options());
    // The helpers all connect to this port. A test that replaces web has to store the new port
    // here as well.
    unsigned short port = web->start();

    // Runs a client coroutine on the main executor until it is done.
    template <class F>
    void client(F f) {
        // A coroutine made from a lambda reads its captures through the lambda object. f is held
        // by value until this function returns, which keeps them valid while the coroutine runs.
        bool done = false;
        std::exception_ptr error;
        asio::co_spawn(mainExecutor(), f(), [&](std::exception_ptr e) {
            error = e;
            done = true;
        });
        ASSERT_TRUE(runUntil([&] { return done; }, 10s));
        // An exception that left the coroutine is raised again here, so it fails the test instead
        // of ending in the completion handler.
        if (error) std::rethrow_exception(error);
    }
    // The path of the printed address: "/<secret>/".
    std::string base() const {
        auto u = web->url();
        return u.substr(u.find('/', std::string("http://").size()));
    }
    std::string hostHeader() const { return "127.0.0.1:" + std::to_string(port); }
    std::string ownOrigin() const { return "http://127.0.0.1:" + std::to_string(port); }

    Task<http::response<http::string_body>> get(std::string target, std::string hostName, std::string origin = {}) {
        beast::tcp_stream s(co_await asio::this_coro::executor);
        co_await s.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), asio::use_awaitable);
        http::request<http::string_body> req{http::verb::get, target, 11};
        req.set(http::field::host, hostName);
        // An empty origin sends no Origin header at all, which is a different case from the text
        // "null".
        if (!origin.empty()) req.set(http::field::origin, origin);
        co_await http::async_write(s, req, asio::use_awaitable);
        beast::flat_buffer b;
        http::response<http::string_body> res;
        co_await http::async_read(s, b, res, asio::use_awaitable);
        co_return res;
    }
    Task<http::response<http::string_body>> post(std::string target, std::string origin, std::string body) {
        beast::tcp_stream s(co_await asio::this_coro::executor);
        co_await s.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), asio::use_awaitable);
        http::request<http::string_body> req{http::verb::post, target, 11};
        req.set(http::field::host, hostHeader());
        if (!origin.empty()) req.set(http::field::origin, origin);
        req.body() = std::move(body);
        req.prepare_payload();
        co_await http::async_write(s, req, asio::use_awaitable);
        beast::flat_buffer b;
        http::response<http::string_body> res;
        auto [ec, n] = co_await http::async_read(s, b, res, asio::as_tuple(asio::use_awaitable));
        (void)n;
        // A connection that ends without a whole answer shows as status unknown, where get() would
        // throw.
        if (ec) res.result(http::status::unknown);
        co_return res;
    }
    // Opens the page's WebSocket; the error of the handshake, if any.
    Task<boost::system::error_code> connect(WebSocket& ws, std::string target, std::string hostName, std::string origin) {
        // Failure to connect throws; only the handshake's error is returned, so a refused upgrade
        // can be told from a host that is not listening.
        co_await beast::get_lowest_layer(ws).async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                                           asio::use_awaitable);
        // The decorator runs while the handshake request is built, so it has to be set before
        // async_handshake.
        ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
            if (!origin.empty()) req.set(http::field::origin, origin);
        }));
        auto [ec] = co_await ws.async_handshake(hostName, target, asio::as_tuple(asio::use_awaitable));
        co_return ec;
    }
    Task<nlohmann::json> readJson(WebSocket& ws) {
        beast::flat_buffer b;
        // Takes exactly one message, so callers must read in the order the host sends; a closed
        // connection throws.
        co_await ws.async_read(b, asio::use_awaitable);
        co_return nlohmann::json::parse(beast::buffers_to_string(b.data()));
    }
    // Fetches an address the host printed or served, with an optional byte range.
    http::response<http::string_body> fetch(const std::string& url, const std::string& range = {}) {
        // Only the path is used: the request goes to the fixture's port whatever the address
        // names.
        auto target = url.substr(url.find('/', std::string("http://").size()));
        http::response<http::string_body> res;
        client([&]() -> Task<void> {
            beast::tcp_stream s(co_await asio::this_coro::executor);
            co_await s.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), asio::use_awaitable);
            http::request<http::string_body> req{http::verb::get, target, 11};
            req.set(http::field::host, hostHeader());
            if (!range.empty()) req.set(http::field::range, range);
            co_await http::async_write(s, req, asio::use_awaitable);
            beast::flat_buffer b;
            co_await http::async_read(s, b, res, asio::use_awaitable);
        });
        return res;
    }
    std::string keyOf(const std::string& testId) const {
        // Looks only at nodes visible now. An unknown identifier gives an empty string, which
        // tests can check before using the key.
        for (auto* n : host->visibleNodes())
            if (n->accessibilityId == testId) return n->key().str();
        return {};
    }
};
using Fixture = FixtureOf<CounterScreen>;

} // namespace zuno::test::webhost

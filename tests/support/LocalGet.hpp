#pragma once
// A GET on a fresh loopback connection, as a browser's first request of a page.
#include <chrono>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/async/Asio.hpp"

namespace zuno::test {

// The status `target` is answered with, 0 when no whole answer came within `limit`.
inline Task<int> localGetStatus(unsigned short port, std::string target, std::string host,
                                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    beast::tcp_stream s(co_await asio::this_coro::executor);
    s.expires_after(limit);
    auto [cec] = co_await s.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                          asio::as_tuple(asio::use_awaitable));
    if (cec) co_return 0;
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, host);
    auto [wec, w] = co_await http::async_write(s, req, asio::as_tuple(asio::use_awaitable));
    (void)w;
    if (wec) co_return 0;
    beast::flat_buffer b;
    http::response<http::string_body> res;
    auto [rec, r] = co_await http::async_read(s, b, res, asio::as_tuple(asio::use_awaitable));
    (void)r;
    co_return rec ? 0 : static_cast<int>(res.result_int());
}

} // namespace zuno::test

#pragma once
// Internal to platform/net: one TCP or TLS connection per request, shared by the HTTP calls.
// Pulls in Beast and OpenSSL, so only .cpp files of platform/net include it.
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "platform/net/Endpoint.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/NetError.hpp"
#include "platform/net/TlsContext.hpp"

namespace zuno::httpdetail {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

[[noreturn]] void rethrowAsNetError(const boost::system::system_error& e);

// Credentials ("Authorization") only over TLS or to a loopback host.
void checkCredentialsAllowed(const Endpoint& ep, const HeaderList& headers);

template <class Stream>
Task<HttpResponse> readResponse(Stream& stream, std::size_t bodyLimit) {
    beast::flat_buffer buffer;
    http::response_parser<http::vector_body<std::uint8_t>> parser;
    parser.body_limit(bodyLimit);
    co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
    auto& res = parser.get();

    HttpResponse out;
    out.status = static_cast<int>(res.result_int());
    for (const auto& field : res) out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    out.body = std::move(res.body());
    co_return out;
}

// Connects to `ep` (TLS with peer and host name verified when the address asks for it), at
// `addresses` when given, else where its host resolves, under a deadline of `timeout`, then
// awaits `exchange(stream)` for the request itself. Errors below HTTP come out as NetError.
// `exchange` and `addresses` must outlive the call.
template <class Exchange>
Task<HttpResponse> overConnection(const Endpoint& ep, std::chrono::milliseconds timeout, const std::vector<std::string>& addresses,
                                  Exchange& exchange) {
    auto executor = co_await asio::this_coro::executor;
    try {
        std::vector<tcp::endpoint> results;
        if (addresses.empty()) {
            tcp::resolver resolver(executor);
            auto resolving = resolver.async_resolve(ep.host, ep.port, asio::use_awaitable);
            auto resolved = co_await std::move(resolving);
            for (const auto& r : resolved) results.push_back(r.endpoint());
        } else {
            const auto port = static_cast<unsigned short>(std::stoi(ep.port));
            for (const auto& a : addresses) results.emplace_back(asio::ip::make_address(a), port);
        }
        if (ep.tls) {
            beast::ssl_stream<beast::tcp_stream> stream(executor, clientTlsContext());
            if (!SSL_set_tlsext_host_name(stream.native_handle(), ep.host.c_str()))
                throw NetError(NetError::Kind::connection, "TLS host name");
            stream.set_verify_callback(asio::ssl::host_name_verification(ep.host));
            beast::get_lowest_layer(stream).expires_after(timeout);
            co_await beast::get_lowest_layer(stream).async_connect(results, asio::use_awaitable);
            co_await stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
            auto res = co_await exchange(stream);
            beast::error_code ec;
            beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ec);
            co_return res;
        }
        beast::tcp_stream stream(executor);
        stream.expires_after(timeout);
        co_await stream.async_connect(results, asio::use_awaitable);
        auto res = co_await exchange(stream);
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        co_return res;
    } catch (const boost::system::system_error& e) {
        rethrowAsNetError(e);
    }
}

// The request line and the headers every request carries, then the caller's own.
template <class Body, class Request>
void setRequestHead(boost::beast::http::request<Body>& req, const Endpoint& ep, const Request& request) {
    namespace http = boost::beast::http;
    req.method_string(request.method);
    req.target(ep.target);
    req.version(11);
    req.set(http::field::host, ep.hostHeader());
    req.set(http::field::user_agent, "zunora");
    for (const auto& [name, value] : request.headers) req.set(name, value);
}

} // namespace zuno::httpdetail

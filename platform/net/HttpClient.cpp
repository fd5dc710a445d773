#include "platform/net/HttpClient.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/version.hpp>

#include "platform/net/Endpoint.hpp"
#include "platform/net/NetError.hpp"
#include "platform/net/TlsContext.hpp"

namespace zuno {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return beast::iequals(a, b);
}

template <class Stream>
Task<HttpResponse> exchange(Stream& stream, const Endpoint& ep, const HttpRequest& request, const HttpOptions& options) {
    http::request<http::vector_body<std::uint8_t>> req;
    req.method_string(request.method);
    req.target(ep.target);
    req.version(11);
    req.set(http::field::host, ep.host);
    req.set(http::field::user_agent, "zunora");
    for (const auto& [name, value] : request.headers) req.set(name, value);
    req.body() = request.body;
    req.prepare_payload();

    co_await http::async_write(stream, req, asio::use_awaitable);

    beast::flat_buffer buffer;
    http::response_parser<http::vector_body<std::uint8_t>> parser;
    parser.body_limit(options.bodyLimit);
    co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
    auto& res = parser.get();

    HttpResponse out;
    out.status = static_cast<int>(res.result_int());
    for (const auto& field : res) out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    out.body = std::move(res.body());
    co_return out;
}

[[noreturn]] void rethrowAsNetError(const boost::system::system_error& e) {
    if (e.code() == http::error::body_limit) throw NetError(NetError::Kind::tooLarge, "response body too large");
    if (e.code() == asio::error::operation_aborted) throw NetError(NetError::Kind::cancelled, "cancelled");
    if (e.code() == beast::error::timeout) throw NetError(NetError::Kind::connection, "timed out");
    throw NetError(NetError::Kind::connection, e.code().message());
}

} // namespace

Task<HttpResponse> performHttp(HttpRequest request, HttpOptions options) {
    auto ep = Endpoint::parse(request.url);
    bool carriesCredentials = false;
    for (const auto& h : request.headers)
        if (sameName(h.first, "Authorization")) carriesCredentials = true;
    if (carriesCredentials && !ep.tls && !ep.isLoopback())
        throw NetError(NetError::Kind::insecureCredentials, "refusing to send credentials without TLS");

    auto executor = co_await asio::this_coro::executor;
    try {
        tcp::resolver resolver(executor);
        auto results = co_await resolver.async_resolve(ep.host, ep.port, asio::use_awaitable);
        if (ep.tls) {
            beast::ssl_stream<beast::tcp_stream> stream(executor, clientTlsContext());
            if (!SSL_set_tlsext_host_name(stream.native_handle(), ep.host.c_str()))
                throw NetError(NetError::Kind::connection, "TLS host name");
            stream.set_verify_callback(asio::ssl::host_name_verification(ep.host));
            beast::get_lowest_layer(stream).expires_after(options.timeout);
            co_await beast::get_lowest_layer(stream).async_connect(results, asio::use_awaitable);
            co_await stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
            auto res = co_await exchange(stream, ep, request, options);
            beast::error_code ec;
            beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ec);
            co_return res;
        }
        beast::tcp_stream stream(executor);
        stream.expires_after(options.timeout);
        co_await stream.async_connect(results, asio::use_awaitable);
        auto res = co_await exchange(stream, ep, request, options);
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        co_return res;
    } catch (const boost::system::system_error& e) {
        rethrowAsNetError(e);
    }
}

} // namespace zuno

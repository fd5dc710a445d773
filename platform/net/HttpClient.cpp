/*
 * Performs a single HTTP exchange with the whole body in memory. performHttp parses the URL and
 * checks the credentials rule before any network traffic, then lets overConnection open the stream
 * and call back into exchange, which writes the request and reads the response.
 */
#include "platform/net/HttpClient.hpp"

#include <boost/beast/version.hpp>

#include "platform/net/HttpConnection.hpp"

namespace zuno {

namespace httpdetail {

[[noreturn]] void rethrowAsNetError(const boost::system::system_error& e) {
    if (e.code() == http::error::body_limit) throw NetError(NetError::Kind::tooLarge, "response body too large");
    if (e.code() == asio::error::operation_aborted) throw NetError(NetError::Kind::cancelled, "cancelled");
    if (e.code() == beast::error::timeout) throw NetError(NetError::Kind::connection, "timed out");
    throw NetError(NetError::Kind::connection, e.code().message());
}

// Header names compare without regard to case, so "authorization" counts too.
void checkCredentialsAllowed(const Endpoint& ep, const HeaderList& headers) {
    bool carriesCredentials = false;
    for (const auto& h : headers)
        if (beast::iequals(h.first, "Authorization")) carriesCredentials = true;
    if (carriesCredentials && !ep.tls && !ep.isLoopback())
        throw NetError(NetError::Kind::insecureCredentials, "refusing to send credentials without TLS");
}

} // namespace httpdetail

namespace {

using namespace httpdetail;

template <class Stream>
Task<HttpResponse> exchange(Stream& stream, const Endpoint& ep, const HttpRequest& request, const HttpOptions& options) {
    http::request<http::vector_body<std::uint8_t>> req;
    setRequestHead(req, ep, request);
    req.body() = request.body;
    // Derives the Content-Length from the body, so it has to follow the body's assignment.
    req.prepare_payload();

    co_await http::async_write(stream, req, asio::use_awaitable);
    co_return co_await readResponse(stream, options.bodyLimit);
}

} // namespace

Task<HttpResponse> performHttp(HttpRequest request, HttpOptions options) {
    auto ep = Endpoint::parse(request.url);
    checkCredentialsAllowed(ep, request.headers);
    // A named variable because overConnection takes it by reference; it and what it captures live
    // in this coroutine's frame until the exchange ends.
    auto run = [&ep, &request, &options](auto& stream) { return exchange(stream, ep, request, options); };
    co_return co_await overConnection(ep, options.timeout, options.addresses, run);
}

} // namespace zuno

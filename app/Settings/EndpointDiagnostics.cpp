/*
 * Probes a server address and turns the outcomes into rows: first a TCP connection, then three GET
 * requests that must each answer with one particular status. diagnose awaits the probes in
 * sequence, and a failed one does not stop those after it. The probes report failure as false, so
 * a row is written either way. The address helpers supply the port, the request URLs and the text
 * of the TCP row.
 */
#include "app/Settings/EndpointDiagnostics.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/async/Timeout.hpp"
#include "platform/foundation/Decimal.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/net/HttpClient.hpp"

namespace zuno::endpoint_probe {

namespace {

using tcp = asio::ip::tcp;

// A probe answer's body is never read; a cap keeps a hostile server from filling memory.
constexpr std::size_t probeBodyLimit = 64 * 1024;

// The resolver takes an IPv6 literal without the brackets a URL puts round it: "[::1]" becomes
// "::1".
std::string bareHost(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// as_tuple delivers errors as values, so a failed lookup or connection becomes false instead of an
// exception.
Task<bool> connectAny(std::string host, std::string port) {
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    auto [resolveError, results] = co_await resolver.async_resolve(host, port, asio::as_tuple(asio::use_awaitable));
    if (resolveError || results.empty()) co_return false;
    tcp::socket socket(executor);
    auto [connectError, endpoint] = co_await asio::async_connect(socket, results, asio::as_tuple(asio::use_awaitable));
    // The connection was only a test, so an error while closing must not alter the result.
    boost::system::error_code ignored;
    socket.close(ignored);
    co_return !connectError;
}

} // namespace

// Text that does not parse also gives 80.
std::uint32_t defaultPort(const std::string& url) {
    auto parsed = URL::parse(url);
    return parsed && parsed->scheme == "https" ? 443 : 80;
}

// The port is shown as written, even one testTCP refuses, so a failed row displays what was
// configured.
std::string tcpDetail(const std::string& url) {
    auto parsed = URL::parse(url);
    const std::string host = parsed && parsed->host && !parsed->host->empty() ? *parsed->host : "-";
    const std::string port =
        parsed && parsed->port && !parsed->port->empty() ? *parsed->port : std::to_string(defaultPort(url));
    return host + ":" + port;
}

std::string probeURL(const std::string& baseURL, const std::string& path) {
    auto parsed = URL::parse(baseURL);
    if (!parsed) return baseURL;
    std::vector<std::string> segments;
    std::size_t start = 0;
    // Empty segments are skipped. For "v1/rpc" the first pass takes "v1" and moves start to 3, the
    // second takes "rpc" and moves it to 7, past the size of 6, which ends the loop.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parsed->appendingPathComponents(segments).string();
}

Task<bool> testTCP(std::string url, std::chrono::milliseconds deadline) {
    auto parsed = URL::parse(url);
    if (!parsed || !parsed->host || parsed->host->empty()) co_return false;
    std::uint32_t port = defaultPort(url);
    if (parsed->port && !parsed->port->empty()) {
        // More than five characters cannot be a plain port number, so "123456" is refused before
        // parsing.
        const auto given = parsed->port->size() <= 5 ? parsePortNumber(*parsed->port) : std::nullopt;
        if (!given || *given == 0) co_return false;
        port = *given;
    }
    // One deadline covers both lookup and connection; running out of time leaves no value, which
    // counts as false.
    auto connected = co_await raceTimeout(connectAny(bareHost(*parsed->host), std::to_string(port)), deadline);
    co_return connected.value_or(false);
}

Task<bool> testHTTP(std::string url, int acceptedStatus, std::chrono::milliseconds timeout) {
    HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    HttpOptions options;
    options.timeout = timeout;
    options.bodyLimit = probeBodyLimit;
    try {
        auto response = co_await performHttp(std::move(request), options);
        co_return response.status == acceptedStatus;
    } catch (const std::exception&) {
        co_return false;
    }
}

Task<std::vector<EndpointDiagnosticItem>> diagnose(std::string baseURL, EndpointProbeTimeouts timeouts,
                                                   std::function<Task<bool>(std::string, std::chrono::milliseconds)> tcp) {
    std::vector<EndpointDiagnosticItem> rows;
    const bool connected = tcp ? co_await tcp(baseURL, timeouts.tcp) : co_await testTCP(baseURL, timeouts.tcp);
    rows.push_back({"tcp", "TCP 连接", tcpDetail(baseURL), connected});
    struct Probe {
        const char* id;
        const char* title;
        const char* path;
        int status;
    };
    // The last two probes pass on a refusal: 405 means the method is not allowed and 401 that
    // credentials are needed, which a bare GET should meet there. A 200 would fail those rows.
    for (const Probe& p : {Probe{"readyz", "网关就绪", "readyz", 200}, Probe{"rpc", "RPC 路由", "v1/rpc", 405},
                           Probe{"wss", "长连接入口", "v1/im/connect", 401}}) {
        const bool passed = co_await testHTTP(probeURL(baseURL, p.path), p.status, timeouts.http);
        rows.push_back({p.id, p.title, std::string("/") + p.path, passed});
    }
    co_return rows;
}

} // namespace zuno::endpoint_probe

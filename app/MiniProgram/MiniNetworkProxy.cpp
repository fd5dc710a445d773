/*
 * Carries out an HTTP fetch for a mini program as a loop over redirect hops. checkAllowed judges
 * host and scheme before a hop starts; the hop then gathers the target's IP addresses, checkPublic
 * refuses the request if one is not public, and that same list goes to the transport. A redirect
 * is resolved against the address that answered it and passes checkAllowed again before the next
 * turn. Policy refusals are MiniBridgeError and transfer trouble is NetError, so callers can tell
 * them apart. Fetches share only the allow-list and the options, which they read and do not
 * change.
 */
#include "app/MiniProgram/MiniNetworkProxy.hpp"

#include <algorithm>
#include <cctype>

#include <boost/asio/ip/tcp.hpp>

#include "app/MiniProgram/MiniAddressRange.hpp"
#include "app/MiniProgram/MiniProgramModels.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/net/Endpoint.hpp"
#include "platform/net/NetError.hpp"

namespace zuno {

namespace {

// Takes unsigned char because std::isalnum is undefined for negative values, which a plain char
// above 127 can have.
bool isTokenChar(unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

// A line break would end the header early: "a\r\nHost: x" would turn one header into two.
bool isFieldValue(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Set by the client for each hop; a page must not steer framing or the addressed host.
const std::set<std::string>& clientOwnedHeaders() {
    // Names must be lower-case here, since callers lower-case a header before the lookup.
    static const std::set<std::string> names{"host", "content-length", "transfer-encoding", "connection",
                                             "upgrade", "te", "trailer", "keep-alive", "expect"};
    return names;
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The name must be given in lower case; only the header's side is folded. The first match wins.
std::optional<std::string> headerValue(const HeaderList& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (asciiLowercased(n) == name) return v;
    return std::nullopt;
}

// The Location of a redirect made absolute against the address that answered it.
std::optional<std::string> resolveLocation(const URL& base, const std::string& location) {
    auto target = URL::parse(location);
    if (!target) return std::nullopt;
    if (!target->scheme.empty()) return target->string();
    URL out = base;
    // Starting from a copy of the base, its query is replaced even when the target has none, so
    // /a?x=1 redirected to /b becomes /b.
    out.query = target->query;
    out.fragment = std::nullopt;
    if (target->host) {
        // A target such as //other.example/p keeps only the scheme, so the base's user info and
        // port do not follow to another host.
        out.userInfo = target->userInfo;
        out.host = target->host;
        out.port = target->port;
        out.path = target->path;
    } else if (target->path.starts_with('/')) {
        out.path = target->path;
    } else if (!target->path.empty()) {
        // A relative path replaces what follows the last slash: base /a/b.json with target c gives
        // /a/c. A base path without a slash counts as the root.
        const auto slash = base.path.rfind('/');
        out.path = (slash == std::string::npos ? std::string("/") : base.path.substr(0, slash + 1)) + target->path;
    } else if (!target->query) {
        // An empty or fragment-only target means the same resource, so the base's query is put
        // back. A target like ?p=2 skips this branch and keeps the base's path.
        out.query = base.query;
    }
    return out.string();
}

// The development server a test build names, reached at exactly its scheme, host and port. It
// skips the address check, so only a server at a loopback address counts.
bool isDevelopmentServer(const std::string& url, const std::string& developmentServer) {
#if defined(ZUNO_TEST_HOOKS)
    if (developmentServer.empty()) return false;
    try {
        const auto target = Endpoint::parse(url);
        const auto server = Endpoint::parse(developmentServer);
        return !target.tls && !server.tls && miniAddressRange(server.host) == MiniAddressRange::loopback &&
               asciiLowercased(target.host) == asciiLowercased(server.host) && target.port == server.port;
    } catch (const NetError&) {
        return false;
    }
#else
    (void)url;
    (void)developmentServer;
    return false;
#endif
}

// Every address the connection could go to must be public.
void checkPublic(const Endpoint& target, const std::vector<std::string>& addresses) {
    // An empty list must be refused here, as the loop below would otherwise let it through
    // unchecked.
    if (addresses.empty()) throw NetError(NetError::Kind::connection, "no address for " + target.host);
    // One address that is not public refuses the whole request, even if the others are public.
    for (const auto& address : addresses) {
        const auto range = miniAddressRange(address);
        // An address without a recognised range compares unequal as well, so it is refused, with
        // no range named in the message.
        if (range == MiniAddressRange::publicRange) continue;
        std::string message = "Address not allowed: ";
        if (target.hostKind == Endpoint::HostKind::name) message += target.host + " resolves to ";
        message += address;
        if (range) message += " (" + std::string(rawValue(*range)) + ")";
        throw MiniBridgeError(MiniBridgeErrorCode::permissionDenied, std::move(message));
    }
}

// Host and port are taken by value so that they live in the coroutine's frame while it is
// suspended.
Task<std::vector<std::string>> systemResolve(std::string host, std::string port) {
    auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::resolver resolver(executor);
    std::vector<std::string> addresses;
    std::optional<std::string> failure;
    try {
        auto resolving = resolver.async_resolve(host, port, asio::use_awaitable);
        auto results = co_await std::move(resolving);
        for (const auto& r : results) addresses.push_back(r.endpoint().address().to_string());
    } catch (const boost::system::system_error& e) {
        failure = e.code().message();
    }
    // A resolver failure leaves as a NetError, so callers need not know Boost's exception type.
    if (failure) throw NetError(NetError::Kind::connection, *failure);
    co_return addresses;
}

} // namespace

const std::set<std::string>& MiniNetworkProxy::sensitiveHeaders() {
    static const std::set<std::string> names{"cookie", "authorization", "proxy-authorization", "x-csrf-token", "x-totp"};
    return names;
}

// The whole name must match, ignoring ASCII case: listing example.com does not admit
// api.example.com. The constructor lower-cases the list, which this lookup relies on.
bool MiniNetworkProxy::isDomainAllowed(std::string_view host) const { return allowedDomains_.contains(asciiLowercased(host)); }

std::map<std::string, std::string> MiniNetworkProxy::stripSensitiveHeaders(const std::map<std::string, std::string>& headers) {
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : headers) {
        const std::string lower = asciiLowercased(name);
        if (sensitiveHeaders().contains(lower) || clientOwnedHeaders().contains(lower)) continue;
        // A malformed header is dropped silently and the rest of the request still goes out.
        if (!isToken(name) || !isFieldValue(value)) continue;
        out.emplace(name, value);
    }
    return out;
}

bool MiniNetworkProxy::checkAllowed(const std::string& url) const {
    const auto parsed = URL::parse(url);
    // An address that cannot be parsed or has no host leaves this empty and is refused below.
    const std::string host = parsed && parsed->host ? *parsed->host : std::string();
    if (!parsed || !parsed->host || !isDomainAllowed(host))
        throw MiniBridgeError(MiniBridgeErrorCode::permissionDenied, "Domain not in allowed_domains: " + host);
    // Must come before the scheme test, because the development server is reached over plain http.
    if (isDevelopmentServer(url, options_.developmentServer)) return true;
    if (asciiLowercased(parsed->scheme) != "https")
        throw MiniBridgeError(MiniBridgeErrorCode::permissionDenied, "Scheme not allowed: " + parsed->scheme);
    return false;
}

// The proxy must outlive the task, which reads the options again after each suspension. The
// arguments are copies owned by the coroutine.
Task<MiniProxyResponse> MiniNetworkProxy::fetch(std::string url, std::string method, std::map<std::string, std::string> headers,
                                                std::optional<Bytes> body) const {
    bool development = checkAllowed(url);
    // A space or line break in the method would alter the request line, so "GET /x" is refused.
    if (!isToken(method)) throw MiniBridgeError(MiniBridgeErrorCode::invalidArg, "Invalid method");

    HttpRequest request;
    request.url = url;
    request.method = method;
    for (auto& [name, value] : stripSensitiveHeaders(headers)) request.headers.emplace_back(name, value);
    if (body) request.body = std::move(*body);

    // One deadline covers the redirects too: with 30 seconds allowed and 12 spent on the first
    // hop, the second starts with about 18.
    const auto deadline = std::chrono::steady_clock::now() + options_.timeout;
    for (int hop = 0;; ++hop) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw NetError(NetError::Kind::connection, "timed out");
        // The addresses are checked here and handed to the connection, so a name cannot lead
        // elsewhere between the check and the connection.
        std::vector<std::string> addresses;
        if (!development) {
            const auto target = Endpoint::parse(request.url);
            // A literal IP address needs no lookup but still goes through checkPublic.
            if (target.hostKind != Endpoint::HostKind::name) {
                addresses = {target.host};
            } else {
                auto resolving = options_.resolve ? options_.resolve(target.host, target.port) : systemResolve(target.host, target.port);
                auto resolved = co_await std::move(resolving);
                addresses = std::move(resolved);
            }
            checkPublic(target, addresses);
        }
        HttpOptions httpOptions{left, options_.maxBodyBytes, std::move(addresses)};
        // Two statements: this compiler mishandles co_await inside a conditional expression.
        HttpResponse response;
        if (options_.transport) response = co_await options_.transport(request, httpOptions);
        else response = co_await performHttp(request, httpOptions);
        // A redirect status without a Location header is handed to the page as an ordinary answer.
        const auto location = isRedirect(response.status) ? headerValue(response.headers, "location") : std::nullopt;
        if (!location) {
            MiniProxyResponse out{response.status, {}, std::move(response.body)};
            // A name that occurs twice in the same spelling keeps its last value.
            for (auto& [name, value] : response.headers) out.headers[name] = value;
            co_return out;
        }
        // The count starts at 0, so a limit of 5 allows six requests; a redirect from the sixth
        // throws.
        if (hop >= options_.maxRedirects) throw NetError(NetError::Kind::connection, "too many redirects");
        // The parse cannot come back empty, because checkAllowed has already parsed this address
        // and throws when that fails.
        const auto next = resolveLocation(*URL::parse(request.url), *location);
        if (!next) throw NetError(NetError::Kind::invalidURL, "unreadable redirect address");
        // Set anew for each hop, so a redirect from the development server to another host gets
        // the address check again.
        development = checkAllowed(*next);
        // A 303, or a 301/302 after a POST, continues as a GET without the body, as browsers do.
        if (response.status == 303 || ((response.status == 301 || response.status == 302) && method == "POST")) {
            // Later hops keep this change, since the request object is reused; 307 and 308 resend
            // the method and body as they were.
            request.method = "GET";
            request.body.clear();
        }
        request.url = *next;
    }
}

} // namespace zuno

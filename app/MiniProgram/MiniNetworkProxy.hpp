#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/Asio.hpp"
#include "platform/foundation/AsciiCase.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/net/HttpClient.hpp"

namespace zuno {

struct MiniProxyResponse {
    int status = 0;
    std::map<std::string, std::string> headers;
    Bytes body;

    bool operator==(const MiniProxyResponse&) const = default;
};

// The only road from a mini program to the network. Requests go to allow-listed hosts only, over
// https, without credential headers, and only to public addresses: a name is resolved first and
// the connection goes to the addresses checked, never to this machine, a private network or the
// link. Every redirect hop is checked again the same way, answers are capped, and no cookie store
// is shared with the app (there is none here).
class MiniNetworkProxy {
public:
    using Transport = std::function<Task<HttpResponse>(HttpRequest, HttpOptions)>;
    // The IP addresses a host name leads to.
    using Resolver = std::function<Task<std::vector<std::string>>(std::string host, std::string port)>;

    struct Options {
        std::chrono::milliseconds timeout{30'000}; // for the whole fetch, redirects included
        std::size_t maxBodyBytes = 8 * 1024 * 1024;
        int maxRedirects = 5;
        Transport transport; // empty: performHttp
        Resolver resolve;    // empty: the system's resolver
        // Builds with test hooks only: the development server's origin ("http://127.0.0.1:18090"),
        // which may then be reached over plain http; one not at a loopback address, and other builds,
        // are ignored.
        std::string developmentServer;
    };

    template <class Domains>
    explicit MiniNetworkProxy(const Domains& allowedDomains) : MiniNetworkProxy(allowedDomains, Options{}) {}
    template <class Domains>
    MiniNetworkProxy(const Domains& allowedDomains, Options options) : options_(std::move(options)) {
        for (const auto& d : allowedDomains) allowedDomains_.insert(asciiLowercased(d));
    }

    static const std::set<std::string>& sensitiveHeaders();

    const std::set<std::string>& allowedDomains() const { return allowedDomains_; }
    bool isDomainAllowed(std::string_view host) const;
    // Drops the credential headers, and the framing headers the client sets itself ("host",
    // "content-length", ...), plus any name or value that could break the request head.
    static std::map<std::string, std::string> stripSensitiveHeaders(const std::map<std::string, std::string>& headers);

    // Throws MiniBridgeError PERMISSION_DENIED for a refused host, scheme or address (also on a
    // redirect), NetError for transfer failures (no address, time-out, too large, too many redirects).
    Task<MiniProxyResponse> fetch(std::string url, std::string method, std::map<std::string, std::string> headers,
                                  std::optional<Bytes> body) const;

private:
    // Throws for a host off the list or a scheme other than https; true when `url` is the
    // development server a test build was given, which skips the address check.
    bool checkAllowed(const std::string& url) const;

    std::set<std::string> allowedDomains_;
    Options options_;
};

} // namespace zuno

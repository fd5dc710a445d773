#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/async/Asio.hpp"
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
// http or https, without credential headers; every redirect hop is checked again against the
// list, answers are capped, and no cookie store is shared with the app (there is none here).
class MiniNetworkProxy {
public:
    using Transport = std::function<Task<HttpResponse>(HttpRequest, HttpOptions)>;

    struct Options {
        std::chrono::milliseconds timeout{30'000}; // for the whole fetch, redirects included
        std::size_t maxBodyBytes = 8 * 1024 * 1024;
        int maxRedirects = 5;
        Transport transport; // empty: performHttp
    };

    template <class Domains>
    explicit MiniNetworkProxy(const Domains& allowedDomains) : MiniNetworkProxy(allowedDomains, Options{}) {}
    template <class Domains>
    MiniNetworkProxy(const Domains& allowedDomains, Options options) : options_(std::move(options)) {
        for (const auto& d : allowedDomains) allowedDomains_.insert(lowercased(std::string_view(d)));
    }

    static const std::set<std::string>& sensitiveHeaders();

    const std::set<std::string>& allowedDomains() const { return allowedDomains_; }
    bool isDomainAllowed(std::string_view host) const;
    // Drops the credential headers, and the framing headers the client sets itself ("host",
    // "content-length", ...), plus any name or value that could break the request head.
    static std::map<std::string, std::string> stripSensitiveHeaders(const std::map<std::string, std::string>& headers);

    // Throws MiniBridgeError PERMISSION_DENIED for a refused host or scheme (also on a redirect),
    // NetError for transfer failures (time-out, too large, too many redirects).
    Task<MiniProxyResponse> fetch(std::string url, std::string method, std::map<std::string, std::string> headers,
                                  std::optional<Bytes> body) const;

    static std::string lowercased(std::string_view s);

private:
    void checkAllowed(const std::string& url) const;

    std::set<std::string> allowedDomains_;
    Options options_;
};

} // namespace zuno

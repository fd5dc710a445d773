#include "platform/net/Endpoint.hpp"

#include <boost/url/parse.hpp>

#include "platform/net/NetError.hpp"

namespace zuno {

bool Endpoint::isLoopback() const {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.starts_with("127.");
}

Endpoint Endpoint::parse(std::string_view url) {
    auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed) throw NetError(NetError::Kind::invalidURL, "invalid URL");
    auto& u = *parsed;
    Endpoint e;
    auto scheme = std::string(u.scheme());
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "https" || scheme == "wss") e.tls = true;
    else if (scheme != "http" && scheme != "ws") throw NetError(NetError::Kind::invalidURL, "unsupported scheme " + scheme);
    e.host = std::string(u.encoded_host());
    if (u.host_type() == boost::urls::host_type::ipv6) e.host = std::string(u.host_address());
    if (e.host.empty()) throw NetError(NetError::Kind::invalidURL, "URL without host");
    e.port = u.has_port() ? std::string(u.port()) : (e.tls ? "443" : "80");
    e.target = std::string(u.encoded_path());
    if (e.target.empty()) e.target = "/";
    if (u.has_query()) e.target += "?" + std::string(u.encoded_query());
    return e;
}

} // namespace zuno

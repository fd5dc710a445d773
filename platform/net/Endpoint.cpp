#include "platform/net/Endpoint.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>

#include "platform/foundation/Decimal.hpp"
#include "platform/net/NetError.hpp"

namespace zuno {

bool Endpoint::isLoopback() const {
    boost::system::error_code ec;
    switch (hostKind) {
    case HostKind::name: return host == "localhost";
    case HostKind::ipv4: {
        const auto address = boost::asio::ip::make_address_v4(host, ec);
        return !ec && address.to_bytes()[0] == 127;
    }
    case HostKind::ipv6: {
        const auto address = boost::asio::ip::make_address_v6(host, ec);
        return !ec && address.is_loopback();
    }
    }
    return false;
}

std::string Endpoint::hostHeader() const {
    std::string out = hostKind == HostKind::ipv6 ? "[" + host + "]" : host;
    if (port != (tls ? "443" : "80")) out += ":" + port;
    return out;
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
    switch (u.host_type()) {
    case boost::urls::host_type::ipv4: e.hostKind = HostKind::ipv4; break;
    case boost::urls::host_type::ipv6:
        e.hostKind = HostKind::ipv6;
        e.host = std::string(u.host_address());
        break;
    default: break;
    }
    if (e.host.empty()) throw NetError(NetError::Kind::invalidURL, "URL without host");
    // An empty port after the colon means the scheme's default.
    if (u.has_port() && !u.port().empty()) {
        // The parser's 16-bit number wraps ("99999" would be 34463): the digits are read here.
        const auto port = u.port().size() <= 5 ? parsePortNumber(u.port()) : std::nullopt;
        if (!port || *port == 0) throw NetError(NetError::Kind::invalidURL, "invalid port");
        e.port = std::to_string(*port);
    } else {
        e.port = e.tls ? "443" : "80";
    }
    e.target = std::string(u.encoded_path());
    // After a host the path is empty or starts with "/". The URL parser ends an IPv4 literal early
    // and hands the rest of the name to the path ("127.0.0.1.example.com" would reach 127.0.0.1).
    if (!e.target.empty() && e.target.front() != '/') throw NetError(NetError::Kind::invalidURL, "invalid URL");
    if (e.target.empty()) e.target = "/";
    if (u.has_query()) e.target += "?" + std::string(u.encoded_query());
    return e;
}

} // namespace zuno

#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno {

// The parts of an http(s)/ws(s) address a connection needs.
struct Endpoint {
    enum class HostKind { name, ipv4, ipv6 };

    bool tls = false;
    std::string host; // an IPv6 address without its brackets
    HostKind hostKind = HostKind::name;
    std::string port;
    std::string target; // path and query; never the fragment
    // True only for an IPv4 literal in 127.0.0.0/8, the IPv6 loopback address, or exactly
    // "localhost": never for a name that merely starts like an address.
    bool isLoopback() const;
    // The "Host" header's value: the host (an IPv6 address in brackets), with the port when it
    // is not the scheme's default.
    std::string hostHeader() const;
    // Throws NetError(invalidURL) for other schemes, a missing host or a port outside 1...65535.
    static Endpoint parse(std::string_view url);
};

} // namespace zuno

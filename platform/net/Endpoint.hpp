#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno {

// The parts of an http(s)/ws(s) address a connection needs.
struct Endpoint {
    bool tls = false;
    std::string host;
    std::string port;
    std::string target; // path and query; never the fragment
    bool isLoopback() const;
    // Throws NetError(invalidURL) for other schemes or a missing host.
    static Endpoint parse(std::string_view url);
};

} // namespace zuno

#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/async/Asio.hpp"

namespace zuno {

// One row of a connection test of an endpoint.
struct EndpointDiagnosticItem {
    std::string id;
    std::string title;
    std::string detail;
    bool passed = false;

    bool operator==(const EndpointDiagnosticItem&) const = default;
};

// How long each probe may take. A probe that runs out of time fails its row.
struct EndpointProbeTimeouts {
    std::chrono::milliseconds tcp{5'000};
    std::chrono::milliseconds http{5'000};
};

namespace endpoint_probe {

// 443 for "https", else 80.
std::uint32_t defaultPort(const std::string& url);
// "host:port" of the TCP row: "-" for a missing host, the explicit port as written, else the default.
std::string tcpDetail(const std::string& url);
// The base address with the path segments appended after its own path.
std::string probeURL(const std::string& baseURL, const std::string& path);

// Connects without blocking to the first of the host's addresses that answers, within `deadline`
// in all. No host, a port outside 1...65535, a failed resolution or no connection: false.
Task<bool> testTCP(std::string url, std::chrono::milliseconds deadline);
// A plain GET without credentials; true exactly when the answer's status is `acceptedStatus`.
Task<bool> testHTTP(std::string url, int acceptedStatus, std::chrono::milliseconds timeout);

// The four probes, one after another, always four rows in the fixed order; `tcp` stands in for
// testTCP when given.
Task<std::vector<EndpointDiagnosticItem>> diagnose(
    std::string baseURL, EndpointProbeTimeouts timeouts,
    std::function<Task<bool>(std::string url, std::chrono::milliseconds deadline)> tcp = {});

} // namespace endpoint_probe

} // namespace zuno

#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HeaderList headers; // set in order; a later entry with the same name replaces an earlier one
    Bytes body;
};

struct HttpResponse {
    int status = 0;
    HeaderList headers;
    Bytes body;
};

struct HttpOptions {
    std::chrono::milliseconds timeout{60'000};
    std::size_t bodyLimit = 16 * 1024 * 1024;
    // IP address literals to connect to instead of resolving the host, for a caller that checked
    // where a name leads; the host still names the server (the "Host" field and TLS).
    std::vector<std::string> addresses{};
};

// One request per connection over TCP or TLS (peer certificate and host name always verified).
// Credentials ("Authorization") are refused over plain HTTP to anything but a loopback host.
// Throws NetError on anything below HTTP; any HTTP status is a response.
Task<HttpResponse> performHttp(HttpRequest request, HttpOptions options = {});

} // namespace zuno

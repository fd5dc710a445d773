#pragma once
#include <mutex>
#include <string>

#include "tests/support/FakeServer.hpp"

namespace zuno::fake {

// The remote endpoint document the server hands out (tests may change it) and the answers the
// client's connection test looks for: "/readyz" ready, a plain GET of the WebSocket entry
// refused for want of credentials.
class EndpointConfigRoutes {
public:
    static constexpr const char* documentPath = "/.well-known/zunora/client-config.json";

    // Serves a document that lists the server itself.
    explicit EndpointConfigRoutes(test::FakeServer& server);
    EndpointConfigRoutes(const EndpointConfigRoutes&) = delete;
    EndpointConfigRoutes& operator=(const EndpointConfigRoutes&) = delete;

    // What the document's address answers from now on.
    void setDocument(int status, std::string body);
    // "/readyz"'s status from now on (200 by default).
    void setReadyStatus(int status);
    // The document address on this server.
    std::string documentURL() const;
    // A document with one enabled endpoint at `baseURL`.
    static std::string documentListing(const std::string& id, const std::string& baseURL);

private:
    test::FakeServer& server_;
    mutable std::mutex mutex_;
    int status_ = 200;
    std::string body_;
    int readyStatus_ = 200;
};

} // namespace zuno::fake

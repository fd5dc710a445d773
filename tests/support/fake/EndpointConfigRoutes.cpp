/*
 * Registers three plain HTTP answers on the fake server: the endpoint document, the readiness
 * check and the refusal at the WebSocket entry. The first two read their status and body under the
 * mutex on each request, so a setter takes effect from the next request on. The handlers capture
 * this object, which must therefore outlive the serving of requests.
 */
#include "tests/support/fake/EndpointConfigRoutes.hpp"

#include <nlohmann/json.hpp>

namespace zuno::fake {

EndpointConfigRoutes::EndpointConfigRoutes(test::FakeServer& server) : server_(server) {
    // The base is listed without its final slash. The document is filled in before its route is
    // registered, so no request finds it empty.
    std::string base = server.baseURL();
    if (!base.empty() && base.back() == '/') base.pop_back();
    body_ = documentListing("dev-server", base);
    server.handleHttp(documentPath, [this](const test::FakeHttpRequest& r) {
        if (r.method != "GET") return test::FakeReply::http(405);
        std::lock_guard lock(mutex_);
        return test::FakeReply::http(status_, bytesOf(body_)).withHeader("Content-Type", "application/json");
    });
    server.handleHttp("/readyz", [this](const test::FakeHttpRequest&) {
        std::lock_guard lock(mutex_);
        return test::FakeReply::http(readyStatus_);
    });
    // A WebSocket upgrade never reaches this: only a plain request, which has no credentials.
    server.handleHttp("/v1/im/connect", [](const test::FakeHttpRequest&) { return test::FakeReply::http(401); });
}

void EndpointConfigRoutes::setDocument(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
}

void EndpointConfigRoutes::setReadyStatus(int status) {
    std::lock_guard lock(mutex_);
    readyStatus_ = status;
}

std::string EndpointConfigRoutes::documentURL() const {
    std::string base = server_.baseURL();
    // documentPath begins with a slash, so one left on the base would give a double slash in the
    // address.
    if (!base.empty() && base.back() == '/') base.pop_back();
    return base + documentPath;
}

std::string EndpointConfigRoutes::documentListing(const std::string& id, const std::string& baseURL) {
    // nlohmann::json turns a brace list of pairs that start with a string into an object; the
    // explicit array call keeps the single endpoint inside a list.
    nlohmann::json doc = {{"version", 1},
                          {"updated_at", "2026-01-01T00:00:00Z"},
                          {"default_env", "dev"},
                          {"endpoints", nlohmann::json::array({{{"id", id},
                                                                {"name", "开发服务器"},
                                                                {"env", "dev-lan"},
                                                                {"base_url", baseURL},
                                                                {"priority", 20},
                                                                {"enabled", true},
                                                                {"debug_only", false}}})}};
    return doc.dump();
}

} // namespace zuno::fake

#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Network/EnvelopeCodec.hpp"

namespace zuno::test {

// One request as the fake server saw it.
struct FakeRequest {
    RequestEnvelope envelope;
    std::string bearer; // the token after "Bearer ", empty when none
    bool overHttp = false;
};

// What a handler answers: an envelope (its id is filled in from the request), optionally late,
// or nothing at all. Over HTTP the status and a raw body can be scripted too.
struct FakeReply {
    ResponseEnvelope envelope{0, 200, 0, {}};
    std::chrono::milliseconds delay{0};
    bool silent = false;
    int httpStatus = 200;
    std::optional<Bytes> rawHttpBody;
    // Extra headers of a plain HTTP answer (a redirect's "Location", a page's "Content-Type").
    std::vector<std::pair<std::string, std::string>> httpHeaders;

    static FakeReply ok(Bytes data = {}) { return status(200, std::move(data)); }
    static FakeReply status(std::int32_t status, Bytes body = {}, std::int32_t code = 0) {
        FakeReply r;
        r.envelope = ResponseEnvelope{0, status, code, std::move(body)};
        return r;
    }
    static FakeReply text(std::int32_t statusCode, const std::string& body) { return status(statusCode, bytesOf(body)); }
    static FakeReply never() {
        FakeReply r;
        r.silent = true;
        return r;
    }
    static FakeReply http(int status, Bytes body = {}) {
        FakeReply r;
        r.httpStatus = status;
        r.rawHttpBody = std::move(body);
        return r;
    }
    FakeReply withHeader(std::string name, std::string value) && {
        httpHeaders.emplace_back(std::move(name), std::move(value));
        return std::move(*this);
    }
    FakeReply after(std::chrono::milliseconds d) && {
        delay = d;
        return std::move(*this);
    }
};

using FakeHandler = std::function<FakeReply(const FakeRequest&)>;

// A plain HTTP request outside the envelope endpoint (object storage stand-ins).
struct FakeHttpRequest {
    std::string method; // "GET", "PUT", ...
    std::string target; // path and query as sent
    std::string contentType;
    std::string authorization;
    Bytes body;
    std::string host; // the "Host" header as sent
};

// Answered with FakeReply::http(status, body); the reply's delay and silence apply too.
using FakeHttpHandler = std::function<FakeReply(const FakeHttpRequest&)>;

// A chat server on 127.0.0.1 with an ephemeral port, on a thread of its own: the WebSocket
// endpoint "/v1/im/connect" (bearer checked at the upgrade) and the HTTP endpoint "/v1/rpc".
// Handlers run on the server's thread.
class FakeServer {
public:
    FakeServer();
    explicit FakeServer(std::uint16_t port);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;
    // Closes every connection and ends the server's thread, so no handler runs afterwards (an
    // owner whose handlers use state it destroys first calls this before). Idempotent.
    void stop();

    std::uint16_t port() const;
    std::string baseURL() const; // "http://127.0.0.1:<port>/"
    std::string wsURL() const;   // "ws://127.0.0.1:<port>/v1/im/connect"
    std::string rpcURL() const;  // "http://127.0.0.1:<port>/v1/rpc"

    void handle(const std::string& route, const std::string& action, FakeHandler handler);
    // Serves plain HTTP requests whose path starts with pathPrefix (longest prefix wins).
    void handleHttp(const std::string& pathPrefix, FakeHttpHandler handler);
    std::vector<FakeHttpRequest> receivedHttp() const;
    // Upgrades whose bearer is not accepted are answered with this HTTP status (401 by default).
    // With no accepted token set, every bearer is accepted.
    void acceptOnlyBearers(std::set<std::string> tokens, int refusalStatus = 401);

    // Sends to every open WebSocket.
    void push(const ResponseEnvelope& envelope);
    void pushObjectUpdate(const Bytes& envelopeData) { push({0, 200, 0, envelopeData}); }
    void pushRawFrame(const Bytes& frame, bool asText = false);
    // Sends to the open WebSockets whose upgrade bearer `accept` takes (called on the server's thread).
    void pushWhere(std::function<bool(const std::string& bearer)> accept, const ResponseEnvelope& envelope);
    // The same, queued for the server's thread behind what it has to do: it returns at once, for a
    // caller holding locks that `accept` may need. Pushes queued so leave in the order queued.
    void pushLaterWhere(std::function<bool(const std::string& bearer)> accept, const ResponseEnvelope& envelope);
    void dropConnections();

    // A connection that has not sent its whole request within this time is closed (30 s by
    // default); open WebSockets are not idle connections.
    void setIdleTimeout(std::chrono::milliseconds timeout);
    // The request logs keep the newest requests: at most this many of each kind, and bodies of at
    // most this many bytes in all (4096 and 16 MiB by default).
    void setRequestLogLimits(std::size_t requests, std::size_t bodyBytes);

    std::vector<FakeRequest> received() const;
    // How many of the requests received() keeps went to `route` and `action`.
    std::size_t receivedCount(const std::string& route, const std::string& action) const;
    std::vector<std::string> upgradeBearers() const;
    std::size_t openConnectionCount() const;
    // WebSocket pings received (and answered) on every connection so far.
    std::size_t pingsReceived() const;
    // Connections the server is still serving, plain requests and WebSockets alike.
    std::size_t servingCount() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Picks the connections upgraded with this bearer, for `pushWhere`.
inline std::function<bool(const std::string&)> bearerIs(std::string token) {
    return [token = std::move(token)](const std::string& bearer) { return bearer == token; };
}

} // namespace zuno::test

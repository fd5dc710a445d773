/*
 * Runs an HTTP and WebSocket server on one io_context thread and answers from handler tables that
 * a test fills in. Each accepted socket goes to serve, which reads one request and then either
 * upgrades it and stays in wsLoop, or writes one answer and shuts the socket down. Envelope
 * requests pass through dispatch and plain ones through dispatchHttp; both log the request under
 * the mutex and call the handler outside it. The mutex guards handlers, logs and bearers, while
 * sessions, serving and idleTimeout belong to the server's thread and are reached by posting work
 * to it.
 */
#include "tests/support/FakeServer.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <future>
#include <thread>

#include "platform/async/Asio.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Decimal.hpp"

namespace zuno::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The prefix must match exactly, case included: "Bearer abc" gives "abc", while "bearer abc" gives
// an empty string, just as a missing header does.
std::string bearerOf(std::string_view header) {
    constexpr std::string_view prefix = "Bearer ";
    if (header.starts_with(prefix)) return std::string(header.substr(prefix.size()));
    return {};
}

// One upgraded connection with a queue, so writes never overlap.
struct WsSession : std::enable_shared_from_this<WsSession> {
    WsSession(tcp::socket socket, std::string bearer) : ws(std::move(socket)), bearer(std::move(bearer)) {}
    websocket::stream<beast::tcp_stream> ws;
    std::string bearer;
    // Each frame with its text flag. The front one is being written and must stay until its write
    // completes, because async_write only borrows the bytes; appending to a deque leaves that
    // reference valid.
    std::deque<std::pair<Bytes, bool>> queue;
    bool writing = false;
    // Set when a read or write fails or the connection is dropped. From then on enqueue discards
    // frames.
    bool closed = false;

    // Takes no lock, so it must run on the server's thread. When a write is in flight the frame
    // just waits, and that write's completion picks it up.
    void enqueue(Bytes frame, bool text = false) {
        if (closed) return;
        queue.emplace_back(std::move(frame), text);
        if (!writing) writeNext();
    }

    // Sends the front frame and calls itself again from the completion, until the queue is empty
    // or the session is closed.
    void writeNext() {
        if (queue.empty() || closed) {
            writing = false;
            return;
        }
        writing = true;
        // Keeps the session alive until the write completes, even if its read loop has ended
        // meanwhile.
        auto self = shared_from_this();
        // The text flag is a setting of the stream, not of a message, so it is set anew before
        // each write.
        ws.text(queue.front().second);
        ws.async_write(asio::buffer(queue.front().first), [self](beast::error_code ec, std::size_t) {
            self->queue.pop_front();
            if (ec) {
                self->closed = true;
                self->writing = false;
                return;
            }
            self->writeNext();
        });
    }

    // Closes the TCP socket without a WebSocket closing handshake, so the client sees the
    // connection break. The pending read in wsLoop then fails and ends that loop.
    void drop() {
        closed = true;
        beast::error_code ec;
        beast::get_lowest_layer(ws).socket().close(ec);
    }
};

// The newest requests, within a count and a byte budget for their bodies; the newest one is
// kept whatever its size.
template <class Request>
class RequestLog {
public:
    // The caller gives the body size, since the request types keep their bodies in different
    // places.
    void add(Request request, std::size_t bodyBytes) {
        entries_.emplace_back(std::move(request), bodyBytes);
        bytes_ += bodyBytes;
        trim();
    }
    void setLimits(std::size_t requests, std::size_t bodyBytes) {
        maxRequests_ = requests;
        maxBytes_ = bodyBytes;
        trim();
    }
    std::vector<Request> snapshot() const {
        std::vector<Request> out;
        out.reserve(entries_.size());
        for (const auto& [request, bytes] : entries_) out.push_back(request);
        return out;
    }

private:
    // Drops from the old end until both limits hold. With a 10-byte budget and bodies of 4, 4 and
    // 5 bytes, the sum of 13 is too much, so the first goes and 9 remain. The size check keeps the
    // newest entry even with limits of zero.
    void trim() {
        while (entries_.size() > 1 && (entries_.size() > maxRequests_ || bytes_ > maxBytes_)) {
            bytes_ -= entries_.front().second;
            entries_.pop_front();
        }
    }

    // Each request is stored with the size counted for it, so that eviction subtracts exactly what
    // add put in.
    std::deque<std::pair<Request, std::size_t>> entries_;
    std::size_t bytes_ = 0;
    std::size_t maxRequests_ = 4096;
    std::size_t maxBytes_ = 16 * 1024 * 1024;
};

// Only a name of this machine, and this server's port if one is given: a page of another site
// whose name resolves here (DNS rebinding) reaches nothing. Clients may leave the port out.
bool hostAllowed(std::string_view host, std::uint16_t port) {
    std::string_view name = host;
    std::optional<std::string_view> givenPort;
    // The last colon starts a port only if no "]" follows it. "[::1]" therefore has no port, while
    // "[::1]:8080" splits into "[::1]" and "8080".
    if (const auto colon = host.rfind(':'); colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
        name = host.substr(0, colon);
        givenPort = host.substr(colon + 1);
    }
    if (name != "127.0.0.1" && name != "localhost" && name != "[::1]") return false;
    return !givenPort || parsePortNumber(*givenPort) == port;
}

} // namespace

// Everything the server's thread works on. The thread's own lambda shares ownership of it, so it
// outlives io.run().
struct FakeServer::Impl {
    // The hint of 1 tells asio that a single thread runs this context.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::thread thread;

    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, FakeHandler> handlers;
    std::map<std::string, FakeHttpHandler> httpHandlers;
    RequestLog<FakeHttpRequest> httpLog;
    std::set<std::string> acceptedBearers;
    int refusalStatus = 401;
    RequestLog<FakeRequest> log;
    // One entry for each upgrade attempt that passed the host check, refused ones included.
    std::vector<std::string> bearers;
    // Weak, because the connection's coroutine and its pending writes own the session. Entries of
    // ended connections stay here expired, so each user has to lock and test them.
    std::vector<std::weak_ptr<WsSession>> sessions; // touched on the server thread only
    std::size_t serving = 0;                        // likewise
    std::chrono::milliseconds idleTimeout{30'000};   // touched on the server thread only
    // Written before the server's thread starts and only read afterwards, so it needs no lock.
    std::uint16_t boundPort = 0;
    // Atomic because the server's thread counts while a test reads it without going through
    // onServer.
    std::atomic<std::size_t> pings{0};

    // The handler is copied under the lock and called after it is released, so a handler may
    // itself call handle() or received() without a deadlock. Requests without a handler are logged
    // too.
    FakeReply dispatch(const FakeRequest& request) {
        FakeHandler handler;
        {
            std::lock_guard lock(mutex);
            log.add(request, request.envelope.data.size());
            auto it = handlers.find({request.envelope.route, request.envelope.action});
            if (it != handlers.end()) handler = it->second;
        }
        if (!handler) return FakeReply::text(404, "no handler for " + request.envelope.route + "/" + request.envelope.action);
        return handler(request);
    }

    FakeReply dispatchHttp(const FakeHttpRequest& request) {
        FakeHttpHandler handler;
        {
            std::lock_guard lock(mutex);
            httpLog.add(request, request.body.size());
            std::size_t best = 0;
            for (const auto& [prefix, h] : httpHandlers) {
                // With prefixes "/a" and "/a/b", the target "/a/b/c" gets the handler of "/a/b".
                // Comparing with >= lets an empty prefix, whose length is 0, serve as a catch-all.
                if (request.target.starts_with(prefix) && prefix.size() >= best) {
                    best = prefix.size();
                    handler = h;
                }
            }
        }
        if (!handler) return FakeReply::http(404, bytesOf("not found"));
        return handler(request);
    }

    // A failed accept (out of descriptors, most often) pauses the server briefly; only closing
    // the acceptor at shutdown ends it.
    Task<void> acceptLoop() {
        for (;;) {
            // as_tuple hands the error back as a value, so a failed accept does not throw out of
            // the loop.
            auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
            if (ec) {
                asio::steady_timer pause(io, std::chrono::milliseconds(100));
                co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
                continue;
            }
            // Each connection gets its own coroutine, so one that is slow to send its request does
            // not hold up the next accept.
            spawnDetached(io.get_executor(), serve(std::move(socket)), "[FakeServer]");
        }
    }

    // Connections hold the server only by address: the destructor joins the thread first,
    // and destroying the io_context then frees whatever they still had pending.
    Task<void> serve(tcp::socket socket) {
        ++serving;
        // Lowers the count on whichever path leaves the coroutine, early returns and exceptions
        // included.
        struct Served {
            std::size_t& n;
            ~Served() { --n; }
        } served{serving};
        // Small frames go out at once instead of being held back to be joined with later ones. A
        // failure to set the option is ignored.
        boost::system::error_code noDelayError;
        socket.set_option(tcp::no_delay(true), noDelayError);
        beast::tcp_stream stream(std::move(socket));
        beast::flat_buffer buffer;
        http::request_parser<http::vector_body<std::uint8_t>> parser;
        // Replaces the parser's smaller default. A body above 64 MiB fails the read, which closes
        // the connection without an answer.
        parser.body_limit(64 * 1024 * 1024);
        // A connection that does not finish its request in time is closed.
        stream.expires_after(idleTimeout);
        try {
            co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
        } catch (const std::exception&) {
            co_return;
        }
        // The deadline covers reading the request only. Left on, it could cut off the answer to a
        // request whose reply is delayed on purpose.
        stream.expires_never();
        auto req = parser.release();
        auto bearer = bearerOf(req[http::field::authorization]);
        // Checked before anything is recorded, so a request refused here appears neither in the
        // logs nor among the bearers.
        if (!hostAllowed(req[http::field::host], boundPort)) {
            http::response<http::string_body> res{http::status::forbidden, 11};
            res.body() = "forbidden";
            res.keep_alive(false);
            res.prepare_payload();
            co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
            co_return;
        }

        if (websocket::is_upgrade(req)) {
            bool accepted;
            {
                // The lock ends with this block, before the next co_await. Held across a
                // suspension, it would block other work on this same thread.
                std::lock_guard lock(mutex);
                bearers.push_back(bearer);
                accepted = acceptedBearers.empty() || acceptedBearers.contains(bearer);
            }
            // A refused bearer outranks a wrong path: the client gets refusalStatus in that case,
            // and 404 only when its bearer was accepted.
            if (req.target() != "/v1/im/connect" || !accepted) {
                http::response<http::string_body> res{static_cast<http::status>(accepted ? 404 : refusalStatus), 11};
                res.body() = accepted ? "not found" : "unauthorized";
                res.prepare_payload();
                co_await http::async_write(stream, res, asio::use_awaitable);
                co_return;
            }
            auto session = std::make_shared<WsSession>(stream.release_socket(), bearer);
            session->ws.read_message_max(64 * 1024 * 1024);
            // Pings are answered by the read itself; they are only counted here.
            session->ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
                if (kind == websocket::frame_type::ping) ++pings;
            });
            try {
                // The upgrade request has already been read, so it is passed in and the handshake
                // only has to write its response.
                co_await session->ws.async_accept(req, asio::use_awaitable);
            } catch (const std::exception&) {
                co_return;
            }
            // Listed only after the handshake, so that no push can be written to a stream that is
            // still being accepted.
            sessions.push_back(session);
            // serve stays suspended here while the WebSocket is open, which is why servingCount
            // includes it.
            co_await wsLoop(session, bearer);
            co_return;
        }

        // HTTP envelope endpoint.
        http::response<http::vector_body<std::uint8_t>> res;
        res.version(11);
        // One request per connection: the answer announces the close, and the socket is shut down
        // after it.
        res.keep_alive(false);
        if (req.target() != "/v1/rpc") {
            FakeHttpRequest plain{std::string(req.method_string()), std::string(req.target()),
                                  std::string(req[http::field::content_type]),
                                  std::string(req[http::field::authorization]), std::move(req.body()),
                                  std::string(req[http::field::host])};
            auto reply = dispatchHttp(plain);
            // Returning destroys the stream, so over HTTP a silent reply closes the connection
            // unanswered.
            if (reply.silent) co_return;
            // Only this coroutine waits; the thread goes on serving other connections.
            if (reply.delay.count() > 0) {
                asio::steady_timer t(io, reply.delay);
                co_await t.async_wait(asio::use_awaitable);
            }
            // Status, headers and raw body make up the answer here; the reply's envelope is not
            // used.
            res.result(static_cast<http::status>(reply.httpStatus));
            for (const auto& [name, value] : reply.httpHeaders) res.set(name, value);
            if (reply.rawHttpBody) res.body() = std::move(*reply.rawHttpBody);
        } else if (req.method() != http::verb::post) {
            // The route exists; it only takes POST.
            res.result(http::status::method_not_allowed);
        } else {
            std::optional<RequestEnvelope> envelope;
            try {
                envelope = EnvelopeCodec::decode(req.body());
            } catch (const EnvelopeError&) {
            }
            // A body that does not decode gets 400 and never reaches dispatch, so it is not
            // logged.
            if (!envelope) {
                res.result(http::status::bad_request);
            } else {
                auto reply = dispatch(FakeRequest{*envelope, bearer, true});
                if (reply.silent) co_return;
                if (reply.delay.count() > 0) {
                    asio::steady_timer t(io, reply.delay);
                    co_await t.async_wait(asio::use_awaitable);
                }
                res.result(static_cast<http::status>(reply.httpStatus));
                // A raw body replaces the envelope altogether. Otherwise the two statuses are
                // separate: FakeReply::text(404, ...) leaves as HTTP 200 with 404 inside the
                // envelope.
                if (reply.rawHttpBody) {
                    res.body() = *reply.rawHttpBody;
                } else {
                    reply.envelope.random = envelope->random;
                    res.body() = EnvelopeCodec::encodeResponse(reply.envelope);
                }
            }
        }
        // Sets the content length from the body, so it has to come after the body is final.
        res.prepare_payload();
        try {
            co_await http::async_write(stream, res, asio::use_awaitable);
        } catch (const std::exception&) {
        }
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    }

    // Session and bearer are taken by value so that the coroutine owns them across its
    // suspensions.
    Task<void> wsLoop(std::shared_ptr<WsSession> session, std::string bearer) {
        for (;;) {
            beast::flat_buffer buffer;
            try {
                co_await session->ws.async_read(buffer, asio::use_awaitable);
            } catch (const std::exception&) {
                // From here on pushes skip this session and openConnectionCount leaves it out.
                session->closed = true;
                co_return;
            }
            auto data = buffer.data();
            auto* p = static_cast<const std::uint8_t*>(data.data());
            Bytes frame(p, p + data.size());
            RequestEnvelope envelope;
            try {
                envelope = EnvelopeCodec::decode(frame);
            } catch (const EnvelopeError&) {
                // A frame that does not decode is passed over without an answer or a log entry,
                // and the connection stays open.
                continue;
            }
            auto reply = dispatch(FakeRequest{envelope, bearer, false});
            // Unlike over HTTP, silence leaves the connection open and the next frame is read.
            if (reply.silent) continue;
            // Each answer carries its request's id, which lets a client match answers that arrive
            // out of order.
            reply.envelope.random = envelope.random;
            auto bytes = EnvelopeCodec::encodeResponse(reply.envelope);
            if (reply.delay.count() > 0) {
                // The loop does not wait for a delayed reply: if the first is delayed by 200 ms
                // and the second is not, the second leaves first. The timer is held by its own
                // completion handler, as it would be cancelled if destroyed earlier.
                auto timer = std::make_shared<asio::steady_timer>(io, reply.delay);
                timer->async_wait([timer, session, bytes](beast::error_code) mutable { session->enqueue(std::move(bytes)); });
            } else {
                session->enqueue(std::move(bytes));
            }
        }
    }

    template <class F>
    void onServer(F f) {
        // A handler on the server's thread (a push made while answering) runs it in place.
        if (io.get_executor().running_in_this_thread()) {
            f();
            return;
        }
        // Shared with the posted work, so the promise still exists while set_value finishes, even
        // if the waiting caller has already gone on. The caller must hold no lock that a handler
        // needs, and the server's thread must still be running, or the wait does not end.
        auto done = std::make_shared<std::promise<void>>();
        auto fut = done->get_future();
        asio::post(io, [f = std::move(f), done]() mutable {
            f();
            done->set_value();
        });
        fut.wait();
    }
};

// Port 0 lets the system choose a free port; the one chosen is read back after the bind.
FakeServer::FakeServer() : FakeServer(0) {}

FakeServer::FakeServer(std::uint16_t port) : impl_(std::make_shared<Impl>()) {
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    impl_->acceptor.open(ep.protocol());
    // Lets a given port be bound again while old connections of an earlier server on it are still
    // winding down.
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(ep);
    impl_->acceptor.listen();
    impl_->boundPort = impl_->acceptor.local_endpoint().port();
    // Spawned before the thread starts, so that run() finds work instead of returning at once.
    spawnDetached(impl_->io.get_executor(), impl_->acceptLoop(), "[FakeServer]");
    impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

FakeServer::~FakeServer() { stop(); }

// Must not be called from a handler, because the server's thread cannot join itself. A second call
// finds the thread no longer joinable and returns.
void FakeServer::stop() {
    if (!impl_->thread.joinable()) return;
    // The sockets are closed on the thread that uses them, since asio objects may not be used from
    // two threads at once. Only then is the loop stopped and joined.
    impl_->onServer([impl = impl_.get()] {
        beast::error_code ec;
        impl->acceptor.close(ec);
        for (auto& weak : impl->sessions)
            if (auto s = weak.lock()) s->drop();
    });
    impl_->io.stop();
    impl_->thread.join();
}

std::uint16_t FakeServer::port() const { return impl_->boundPort; }
std::string FakeServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port()) + "/"; }
std::string FakeServer::wsURL() const { return "ws://127.0.0.1:" + std::to_string(port()) + "/v1/im/connect"; }
std::string FakeServer::rpcURL() const { return "http://127.0.0.1:" + std::to_string(port()) + "/v1/rpc"; }

// Replaces an earlier handler of the same pair. A request already being answered keeps the copy it
// took.
void FakeServer::handle(const std::string& route, const std::string& action, FakeHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[{route, action}] = std::move(handler);
}

void FakeServer::handleHttp(const std::string& pathPrefix, FakeHttpHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->httpHandlers[pathPrefix] = std::move(handler);
}

std::vector<FakeHttpRequest> FakeServer::receivedHttp() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->httpLog.snapshot();
}

// Consulted at WebSocket upgrades only: connections already open stay, and "/v1/rpc" requests just
// pass their bearer on to the handler.
void FakeServer::acceptOnlyBearers(std::set<std::string> tokens, int refusalStatus) {
    std::lock_guard lock(impl_->mutex);
    impl_->acceptedBearers = std::move(tokens);
    impl_->refusalStatus = refusalStatus;
}

// The envelope's id goes out as given; only answers have theirs filled in from a request.
void FakeServer::push(const ResponseEnvelope& envelope) { pushRawFrame(EnvelopeCodec::encodeResponse(envelope)); }

// Returns once the frame is queued on each open session, not once it is sent. Every queue gets its
// own copy.
void FakeServer::pushRawFrame(const Bytes& frame, bool asText) {
    impl_->onServer([impl = impl_.get(), frame, asText] {
        for (auto& weak : impl->sessions)
            if (auto s = weak.lock(); s && !s->closed) s->enqueue(frame, asText);
    });
}

void FakeServer::pushWhere(std::function<bool(const std::string& bearer)> accept, const ResponseEnvelope& envelope) {
    impl_->onServer([impl = impl_.get(), frame = EnvelopeCodec::encodeResponse(envelope), accept = std::move(accept)] {
        for (auto& weak : impl->sessions)
            if (auto s = weak.lock(); s && !s->closed && accept(s->bearer)) s->enqueue(frame);
    });
}

// Always posts, even from a handler, whereas pushWhere would run in place there. A push made this
// way while answering a WebSocket request therefore follows an undelayed answer, where pushWhere
// would put it first.
void FakeServer::pushLaterWhere(std::function<bool(const std::string& bearer)> accept, const ResponseEnvelope& envelope) {
    // Run only on the server's thread, which ends before the state it touches goes.
    asio::post(impl_->io, [impl = impl_.get(), frame = EnvelopeCodec::encodeResponse(envelope), accept = std::move(accept)] {
        for (auto& weak : impl->sessions)
            if (auto s = weak.lock(); s && !s->closed && accept(s->bearer)) s->enqueue(frame);
    });
}

void FakeServer::dropConnections() {
    impl_->onServer([impl = impl_.get()] {
        for (auto& weak : impl->sessions)
            if (auto s = weak.lock()) s->drop();
        // Dropped sessions take no more frames, so the list starts afresh and loses its expired
        // entries too.
        impl->sessions.clear();
    });
}

// Applies to connections served from now on; a request already being read keeps its deadline.
void FakeServer::setIdleTimeout(std::chrono::milliseconds timeout) {
    impl_->onServer([impl = impl_.get(), timeout] { impl->idleTimeout = timeout; });
}

// Each of the two logs gets the full limits for itself, and lowering them drops old entries at
// once.
void FakeServer::setRequestLogLimits(std::size_t requests, std::size_t bodyBytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->log.setLimits(requests, bodyBytes);
    impl_->httpLog.setLimits(requests, bodyBytes);
}

std::vector<FakeRequest> FakeServer::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log.snapshot();
}

std::size_t FakeServer::receivedCount(const std::string& route, const std::string& action) const {
    std::size_t n = 0;
    for (const auto& r : received()) n += r.envelope.route == route && r.envelope.action == action;
    return n;
}

std::vector<std::string> FakeServer::upgradeBearers() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bearers;
}

std::size_t FakeServer::servingCount() const {
    std::size_t n = 0;
    // Capturing n by reference works because onServer returns only after the lambda has run.
    impl_->onServer([&] { n = impl_->serving; });
    return n;
}

std::size_t FakeServer::pingsReceived() const { return impl_->pings; }

// A connection the client has closed counts until the server's read fails, so the number can lag
// for a moment.
std::size_t FakeServer::openConnectionCount() const {
    std::size_t n = 0;
    impl_->onServer([&] {
        for (auto& weak : impl_->sessions)
            if (auto s = weak.lock(); s && !s->closed) ++n;
    });
    return n;
}

} // namespace zuno::test

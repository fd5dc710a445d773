#pragma once
// Pipelined calls on one client WebSocket beside the bare rate of the same frames: a bare
// WebSocket echo server on loopback (no routing, no envelope decoding, no call engine) with the
// fake server's socket options (TCP_NODELAY), and a bare client that keeps the same number of
// frames in flight. What bench_api_pipelined_calls and bench_app_responsiveness compare.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Network/EnvelopeCodec.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/async/Asio.hpp"

namespace zuno::bench {

inline constexpr std::size_t kEchoPayloadBytes = 64;

inline const Bytes& echoPayload() {
    static const Bytes bytes(kEchoPayloadBytes, 0x5a);
    return bytes;
}

// A WebSocket server that sends every message back as it came, on a thread of its own.
class BareEchoServer {
public:
    BareEchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        asio::co_spawn(io_, acceptLoop(), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~BareEchoServer() {
        asio::post(io_, [this] {
            boost::beast::error_code ec;
            acceptor_.close(ec);
            io_.stop();
        });
        thread_.join();
    }
    BareEchoServer(const BareEchoServer&) = delete;
    BareEchoServer& operator=(const BareEchoServer&) = delete;
    unsigned short port() const { return acceptor_.local_endpoint().port(); }

private:
    using tcp = asio::ip::tcp;
    Task<void> acceptLoop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
            if (ec) co_return;
            asio::co_spawn(io_, echo(std::move(socket)), asio::detached);
        }
    }
    static Task<void> echo(tcp::socket socket) {
        namespace websocket = boost::beast::websocket;
        boost::beast::error_code ec;
        socket.set_option(tcp::no_delay(true), ec);
        websocket::stream<tcp::socket> ws(std::move(socket));
        co_await ws.async_accept(asio::as_tuple(asio::use_awaitable));
        ws.binary(true);
        boost::beast::flat_buffer buffer;
        for (;;) {
            auto [readError, n] = co_await ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
            if (readError) co_return;
            auto [writeError, written] = co_await ws.async_write(buffer.data(), asio::as_tuple(asio::use_awaitable));
            if (writeError) co_return;
            buffer.consume(n);
            (void)written;
        }
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

// A bare client of that server: `inFlight` frames written at once, then one more for each echo
// read, until `total` came back. Blocking, on the calling thread.
class BareEchoClient {
public:
    BareEchoClient(unsigned short port, int inFlight) : ws_(io_) {
        using tcp = asio::ip::tcp;
        tcp::resolver resolver(io_);
        const std::string p = std::to_string(port);
        asio::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", p));
        ws_.next_layer().set_option(tcp::no_delay(true));
        ws_.handshake("127.0.0.1:" + p, "/v1/im/connect");
        ws_.binary(true);
        for (int i = 0; i < inFlight; ++i)
            frames_.push_back(
                EnvelopeCodec::encode(RequestEnvelope{static_cast<std::uint64_t>(i + 1), "bench", "echo", echoPayload()}));
    }
    ~BareEchoClient() {
        boost::beast::error_code ec;
        ws_.close(boost::beast::websocket::close_code::normal, ec);
    }
    BareEchoClient(const BareEchoClient&) = delete;
    BareEchoClient& operator=(const BareEchoClient&) = delete;

    // Returns the bytes read, so the loop is not optimised away.
    std::size_t round(int total) {
        const int n = static_cast<int>(frames_.size());
        std::size_t bytes = 0;
        int sent = 0;
        for (; sent < n && sent < total; ++sent) ws_.write(asio::buffer(frames_[static_cast<std::size_t>(sent)]));
        for (int read = 0; read < total; ++read) {
            ws_.read(buffer_);
            bytes += buffer_.size();
            buffer_.consume(buffer_.size());
            if (sent < total) ws_.write(asio::buffer(frames_[static_cast<std::size_t>(sent++ % n)]));
        }
        return bytes;
    }

private:
    asio::io_context io_;
    boost::beast::websocket::stream<asio::ip::tcp::socket> ws_;
    std::vector<Bytes> frames_;
    boost::beast::flat_buffer buffer_;
};

// One lane of pipelined client calls to the fake server's "bench"/"echo" route: its calls one
// after another.
inline Task<void> echoCalls(std::shared_ptr<ZunoClient> c, int count) {
    for (int i = 0; i < count; ++i) {
        RequestEnvelope request{c->nextRPCID(), "bench", "echo", echoPayload()};
        const ResponseEnvelope answer = co_await c->call(std::move(request));
        if (answer.status != 200 || answer.data.size() != kEchoPayloadBytes) throw std::runtime_error("bad echo");
    }
}

} // namespace zuno::bench

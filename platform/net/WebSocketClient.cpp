/*
 * Opens WebSocket connections over TCP or TLS and carries whole messages on them. connect resolves
 * the host, sets up the transport, runs the upgrade through handshake and returns the connection
 * as a shared pointer to the WebSocketConnection interface, which hides the stream type. One
 * deadline covers connecting, the TLS handshake and the upgrade; after that the WebSocket stream's
 * own timer takes over. Senders share a cork flag, so a run of small binary messages can leave in
 * few packets until a final message, a text message or flush releases it.
 */
#include "platform/net/WebSocketClient.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/net/Endpoint.hpp"
#include "platform/net/HttpConnection.hpp"
#include "platform/net/NetError.hpp"
#include "platform/net/TcpCork.hpp"
#include "platform/net/TcpKeepAlive.hpp"
#include "platform/net/TlsContext.hpp"

namespace zuno {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

[[noreturn]] void rethrowAsWebSocketError(const boost::system::system_error& e) {
    if (e.code() == asio::error::operation_aborted) throw NetError(NetError::Kind::cancelled, "cancelled");
    throw NetError(NetError::Kind::connection, e.code().message());
}

// Must be owned by a shared_ptr, as connect arranges: the coroutines and the close handler take a
// reference to themselves, so the stream outlives an operation in progress even when the caller
// lets go.
template <class Stream>
class Connection final : public WebSocketConnection, public std::enable_shared_from_this<Connection<Stream>> {
public:
    template <class... Args>
    explicit Connection(Args&&... args) : ws_(std::forward<Args>(args)...) {}

    websocket::stream<Stream>& ws() { return ws_; }

    // The bytes are not copied up front, so the caller keeps them alive until the task completes.
    // With `more` set the socket stays corked afterwards, and a later send or flush must release
    // it.
    Task<void> sendBinary(ByteView data, bool more) override {
        auto self = this->shared_from_this();
        try {
            if (more) hold(true);
            // The message type persists on the stream, so each send sets its own; otherwise a
            // binary message after a text one would go out as text.
            ws_.binary(true);
            co_await ws_.async_write(asio::buffer(data), asio::use_awaitable);
        } catch (const boost::system::system_error& e) {
            // A failed send also lifts the cork, so the flag does not stay set after an error.
            hold(false);
            rethrowAsWebSocketError(e);
        }
        if (!more) hold(false);
    }

    void flush() override { hold(false); }

    Task<void> sendText(std::string text) override {
        auto self = this->shared_from_this();
        try {
            ws_.text(true);
            co_await ws_.async_write(asio::buffer(text), asio::use_awaitable);
        } catch (const boost::system::system_error& e) {
            hold(false);
            rethrowAsWebSocketError(e);
        }
        // Text ends a corked run whether or not this call started it, so earlier binary messages
        // leave with it.
        hold(false);
    }

    Task<WebSocketMessage> receive() override {
        auto self = this->shared_from_this();
        // Read straight into the message's bytes: no staging buffer to copy from.
        WebSocketMessage m;
        auto buffer = asio::dynamic_buffer(m.data);
        try {
            co_await ws_.async_read(buffer, asio::use_awaitable);
        } catch (const boost::system::system_error& e) {
            rethrowAsWebSocketError(e);
        }
        // Describes the message just read, so it is taken before another read can change it.
        m.binary = ws_.got_binary();
        co_return m;
    }

    void cancel() override {
        if (cancelled_) return;
        cancelled_ = true;
        // The handler's copy keeps the connection alive until the close has finished.
        auto self = this->shared_from_this();
        // Send the close frame, then drop the socket whatever the peer does.
        ws_.async_close(websocket::close_code::normal, [self](beast::error_code) {
            beast::error_code ec;
            beast::get_lowest_layer(self->ws_).socket().close(ec);
        });
    }

private:
    void hold(bool on) {
        // Skips the system call when nothing changes: three sends with `more` set cork the socket
        // once.
        if (held_ == on) return;
        held_ = on;
        setTcpCork(beast::get_lowest_layer(ws_).socket(), on);
    }

    websocket::stream<Stream> ws_;
    bool cancelled_ = false;
    bool held_ = false;
};

template <class Conn>
Task<void> handshake(Conn& conn, const Endpoint& ep, const HeaderList& headers, const WebSocketOptions& options) {
    auto& ws = conn.ws();
    ws.read_message_max(options.messageLimit);
    // The headers are captured by value because the stream keeps the decorator. They are applied
    // after the user agent, so a caller's own value replaces the default.
    ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
        req.set(http::field::user_agent, "zunora");
        for (const auto& [name, value] : headers) req.set(name, value);
    }));
    const std::string host = ep.hostHeader();
    // Filled in even when the server declines, which is where the refused status below comes from.
    websocket::response_type res;
    try {
        co_await ws.async_handshake(res, host, ep.target, asio::use_awaitable);
    } catch (const boost::system::system_error& e) {
        if (e.code() == websocket::error::upgrade_declined)
            throw NetError(NetError::Kind::upgradeRefused, "upgrade refused with HTTP " + std::to_string(res.result_int()),
                           static_cast<int>(res.result_int()));
        rethrowAsWebSocketError(e);
    }
    // The connect deadline would otherwise still be running and end a healthy connection; it must
    // also be off before the WebSocket stream's timeouts are used.
    beast::get_lowest_layer(ws).expires_never();
    // From here the stream's own timer watches the connection: pings once it has been quiet, and
    // an end once even their answers stay away.
    if (options.silenceLimit.count() > 0) {
        websocket::stream_base::timeout silence;
        // The upgrade is already done, but this limit also bounds the closing handshake that
        // cancel starts.
        silence.handshake_timeout = options.silenceLimit;
        silence.idle_timeout = options.silenceLimit;
        // A ping goes out after half the idle time: with a limit of 30 s, after 15 s of quiet,
        // leaving the other 15 s for an answer.
        silence.keep_alive_pings = true;
        ws.set_option(silence);
    }
}

} // namespace

Task<std::shared_ptr<WebSocketConnection>> WebSocketConnection::connect(std::string url, HeaderList headers,
                                                                        WebSocketOptions options) {
    auto ep = Endpoint::parse(url);
    httpdetail::checkCredentialsAllowed(ep, headers);

    auto executor = co_await asio::this_coro::executor;
    try {
        tcp::resolver resolver(executor);
        auto results = co_await resolver.async_resolve(ep.host, ep.port, asio::use_awaitable);
        if (ep.tls) {
            using Stream = beast::ssl_stream<beast::tcp_stream>;
            auto conn = std::make_shared<Connection<Stream>>(executor, clientTlsContext());
            auto& ws = conn->ws();
            // The server picks its certificate by this name, so it has to be set before the TLS
            // handshake.
            if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), ep.host.c_str()))
                throw NetError(NetError::Kind::connection, "TLS host name");
            // Checks that the certificate belongs to this host; a trusted chain alone would accept
            // one issued for another name.
            ws.next_layer().set_verify_callback(asio::ssl::host_name_verification(ep.host));
            beast::get_lowest_layer(ws).expires_after(options.handshakeTimeout);
            co_await beast::get_lowest_layer(ws).async_connect(results, asio::use_awaitable);
            beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
            setTcpKeepAlive(beast::get_lowest_layer(ws).socket().native_handle(), options.keepAlive);
            co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
            co_await handshake(*conn, ep, headers, options);
            co_return conn;
        }
        auto conn = std::make_shared<Connection<beast::tcp_stream>>(executor);
        auto& ws = conn->ws();
        beast::get_lowest_layer(ws).expires_after(options.handshakeTimeout);
        co_await beast::get_lowest_layer(ws).async_connect(results, asio::use_awaitable);
        // Calls are small frames written back to back; waiting to coalesce them costs a round trip.
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
        setTcpKeepAlive(beast::get_lowest_layer(ws).socket().native_handle(), options.keepAlive);
        co_await handshake(*conn, ep, headers, options);
        co_return conn;
    } catch (const boost::system::system_error& e) {
        rethrowAsWebSocketError(e);
    }
}

} // namespace zuno

#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/TcpKeepAlive.hpp"

namespace zuno {

struct WebSocketMessage {
    bool binary = true;
    Bytes data;
};

struct WebSocketOptions {
    std::chrono::milliseconds handshakeTimeout{30'000};
    std::size_t messageLimit = 16 * 1024 * 1024;
    // A quiet connection whose peer is gone fails within this span and the next receive throws;
    // nothing is written on the WebSocket for it.
    TcpKeepAlive keepAlive;
    // A peer that keeps the connection but stops answering (or anything between that does): once
    // nothing has arrived for half of this span the connection is pinged, and once nothing, the
    // answer included, has arrived for all of it, it fails and the next receive throws. The same
    // span bounds the closing handshake. Zero: never pinged.
    std::chrono::milliseconds silenceLimit{15'000};
};

// One WebSocket connection (ws or wss). connect() throws NetError; a refused upgrade carries
// the HTTP status. Credentials are refused over plain ws to anything but a loopback host.
class WebSocketConnection {
public:
    static Task<std::shared_ptr<WebSocketConnection>> connect(std::string url, HeaderList headers,
                                                              WebSocketOptions options = {});
    virtual ~WebSocketConnection() = default;

    // The bytes are read until the returned task ends; the caller keeps them alive. A message sent
    // with `more` may wait in the socket for the ones after it, until a send without `more` or
    // flush(): a burst of small messages then leaves in a few packets instead of one each.
    virtual Task<void> sendBinary(ByteView data, bool more = false) = 0;
    virtual void flush() = 0;
    virtual Task<void> sendText(std::string text) = 0;
    // The next message; throws NetError when the connection ends.
    virtual Task<WebSocketMessage> receive() = 0;
    // Closes with code 1000 (normal closure) and no reason; pending operations fail.
    virtual void cancel() = 0;
};

} // namespace zuno

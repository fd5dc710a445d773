#pragma once
#include <memory>
#include <string>

#include "core/Messaging/ZunoError.hpp"
#include "core/Network/FrameTransport.hpp"
#include "platform/async/Promise.hpp"
#include "platform/net/WebSocketClient.hpp"

namespace zuno {

// The authenticated WebSocket to the chat server. open() does not wait for the handshake:
// a refused upgrade shows at the next send. The frame stream is made once and survives
// reopens; close() ends it for good.
class WSSTransport final : public FrameTransport, public std::enable_shared_from_this<WSSTransport> {
public:
    WSSTransport(std::string url, std::string token, WebSocketOptions options = {});
    ~WSSTransport() override;

    Task<void> open() override;
    Task<void> send(Bytes frame) override;
    Task<void> close() override;
    Task<AsyncStream<Bytes>> frames() override;
    Task<void> replaceToken(std::string token);

    // 401/403 upgrade refusals are auth(tokenInvalid); everything else is network.
    static ZunoError mapHandshakeFailure(const std::exception& error);

    const std::string& url() const { return url_; }

private:
    struct Link;
    Task<void> runLink(std::shared_ptr<Link> link, std::string token);
    void cancelLink();

    std::string url_;
    std::string token_;
    WebSocketOptions options_;
    std::shared_ptr<Link> task_;
    AsyncStream<Bytes> stream_;
    std::shared_ptr<Promise<bool>> lastWrite_;
};

} // namespace zuno

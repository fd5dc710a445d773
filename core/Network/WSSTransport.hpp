#pragma once
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/Messaging/ZunoError.hpp"
#include "core/Network/FrameTransport.hpp"
#include "platform/async/Promise.hpp"
#include "platform/net/WebSocketClient.hpp"

namespace zuno {

// The authenticated WebSocket to the chat server. open() does not wait for the handshake:
// a refused upgrade shows at the next send and through connected(). The frame stream is made
// once and survives reopens; close() ends it for good. A connection that fails, that the server
// closes, or that stays silent past the options' silence limit (its pings unanswered) is reported
// to the connection-lost handler at once.
class WSSTransport final : public FrameTransport, public std::enable_shared_from_this<WSSTransport> {
public:
    WSSTransport(std::string url, std::string token, WebSocketOptions options = {});
    ~WSSTransport() override;

    Task<void> open() override;
    Task<void> send(Bytes frame) override { return sendFrame(std::move(frame), false); }
    Task<void> sendMore(Bytes frame) override { return sendFrame(std::move(frame), true); }
    void flush() override;
    Task<void> close() override;
    Task<AsyncStream<Bytes>> frames() override;
    Task<void> connected() override;
    void setConnectionLostHandler(std::function<void()> handler) override { lost_ = std::move(handler); }
    Task<void> replaceToken(std::string token);

    // Like open(), but the connection it replaces keeps delivering the frames still due on it
    // (answers to calls sent before) while new sends go on the new one. It is closed by
    // releasePrevious(), by close(), by its peer, or once `linger` has passed.
    Task<void> handOver(std::chrono::steady_clock::duration linger);
    void releasePrevious();

    // 401/403 upgrade refusals are auth(tokenInvalid); everything else is network.
    static ZunoError mapHandshakeFailure(const std::exception& error);

    const std::string& url() const { return url_; }

private:
    struct Link;
    Task<void> sendFrame(Bytes frame, bool more);
    Task<void> runLink(std::shared_ptr<Link> link, std::string token);
    void startLink(const Executor& executor);
    static void cancel(const std::shared_ptr<Link>& link);
    // The link ended by itself: the handler hears of it when it was the live one.
    void linkEnded(const std::shared_ptr<Link>& link);
    // One write at a time on a connection; waiters queue only while a write is under way.
    Task<void> acquireWrite();
    void releaseWrite();

    std::string url_;
    std::string token_;
    WebSocketOptions options_;
    std::shared_ptr<Link> task_;
    std::vector<std::shared_ptr<Link>> retired_;
    AsyncStream<Bytes> stream_;
    std::function<void()> lost_;
    bool writing_ = false;
    std::deque<std::shared_ptr<Promise<bool>>> writeWaiters_;
};

} // namespace zuno

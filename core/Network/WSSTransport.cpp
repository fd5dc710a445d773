#include "core/Network/WSSTransport.hpp"

#include "platform/async/Spawn.hpp"
#include "platform/net/NetError.hpp"

namespace zuno {

struct WSSTransport::Link {
    Promise<std::shared_ptr<WebSocketConnection>> ready;
    std::shared_ptr<WebSocketConnection> connection;
    bool cancelled = false;
};

WSSTransport::WSSTransport(std::string url, std::string token, WebSocketOptions options)
    : url_(std::move(url)), token_(std::move(token)), options_(options) {
    // A WebSocket address carries no fragment.
    if (auto hash = url_.find('#'); hash != std::string::npos) url_.erase(hash);
}

WSSTransport::~WSSTransport() { cancelLink(); }

void WSSTransport::cancelLink() {
    if (!task_) return;
    task_->cancelled = true;
    if (task_->connection) task_->connection->cancel();
    task_.reset();
}

Task<void> WSSTransport::open() {
    cancelLink();
    auto link = std::make_shared<Link>();
    task_ = link;
    spawnDetached(co_await asio::this_coro::executor, runLink(link, token_), "[WSSTransport]");
    co_return;
}

Task<void> WSSTransport::runLink(std::shared_ptr<Link> link, std::string token) {
    std::weak_ptr<WSSTransport> weak = weak_from_this();
    std::shared_ptr<WebSocketConnection> conn;
    HeaderList headers;
    headers.emplace_back("Authorization", "Bearer " + token);
    try {
        conn = co_await WebSocketConnection::connect(url_, std::move(headers), options_);
    } catch (...) {
        link->ready.fail(std::current_exception());
        co_return;
    }
    if (link->cancelled) {
        conn->cancel();
        link->ready.fail(std::make_exception_ptr(NetError(NetError::Kind::cancelled, "cancelled")));
        co_return;
    }
    link->connection = conn;
    link->ready.fulfil(conn);
    // The receive loop ends silently when the connection fails or is cancelled.
    for (;;) {
        WebSocketMessage message;
        try {
            message = co_await conn->receive();
        } catch (const std::exception&) {
            co_return;
        }
        auto self = weak.lock();
        if (!self || link->cancelled) co_return;
        self->stream_.yield(std::move(message.data));
    }
}

ZunoError WSSTransport::mapHandshakeFailure(const std::exception& error) {
    if (auto net = dynamic_cast<const NetError*>(&error)) {
        if (net->kind == NetError::Kind::upgradeRefused && (net->status == 401 || net->status == 403))
            return ZunoError::auth(AuthError::tokenInvalid());
    }
    if (auto z = dynamic_cast<const ZunoError*>(&error)) return *z;
    return ZunoError::network(error.what());
}

Task<void> WSSTransport::send(Bytes frame) {
    if (!task_) throw ZunoError::network("wss not open");

    // One write at a time on a connection: wait for the previous send to finish.
    auto previous = lastWrite_;
    auto mine = std::make_shared<Promise<bool>>();
    lastWrite_ = mine;
    struct Release {
        std::shared_ptr<Promise<bool>> p;
        ~Release() { p->fulfil(true); }
    } release{mine};
    if (previous) co_await previous->wait();

    // A reopen while this send waited replaces the connection: the frame goes on the new one.
    // Bounded, so a transport reopened over and over still answers.
    for (int attempt = 0;; ++attempt) {
        auto link = task_;
        if (!link) throw ZunoError::network("wss not open");
        try {
            auto conn = co_await link->ready.wait();
            co_await conn->sendBinary(frame);
            co_return;
        } catch (const std::exception& e) {
            if (link->cancelled && task_ && task_ != link && attempt < 2) continue;
            auto mapped = mapHandshakeFailure(e);
            if (mapped.is<ZunoError::Auth>()) throw mapped;
            throw ZunoError::network(std::string("wss send: ") + e.what());
        }
    }
}

Task<void> WSSTransport::close() {
    cancelLink();
    stream_.finish();
    co_return;
}

Task<AsyncStream<Bytes>> WSSTransport::frames() { co_return stream_; }

Task<void> WSSTransport::replaceToken(std::string token) {
    token_ = std::move(token);
    co_return;
}

} // namespace zuno

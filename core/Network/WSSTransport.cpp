/*
 * Runs the WebSocket connections behind one lasting frame stream. Each connection is a Link with
 * its own runLink() task, which does the handshake, settles the link's promise and then passes
 * received frames to the stream. task_ is the live link that sends use; handOver() moves it to
 * retired_, where it only receives until it is cancelled. Sends take turns through acquireWrite()
 * and releaseWrite(), and both they and connected() move to the new link when a reopen replaces
 * the one they were waiting on.
 */
#include "core/Network/WSSTransport.hpp"

#include "platform/async/Spawn.hpp"
#include "platform/net/NetError.hpp"

namespace zuno {

struct WSSTransport::Link {
    // Settled once by runLink(), with the connection or with the reason there is none.
    Promise<std::shared_ptr<WebSocketConnection>> ready;
    // Empty until the handshake is done.
    std::shared_ptr<WebSocketConnection> connection;
    // Set when this side gives the link up. Waiters use it to tell a replaced link from one that
    // failed.
    bool cancelled = false;
    // Its handshake failed or, once up, it failed or was closed.
    bool ended = false;
    // While retired: closes it once its linger has passed.
    std::unique_ptr<asio::steady_timer> linger;
};

WSSTransport::WSSTransport(std::string url, std::string token, WebSocketOptions options)
    : url_(std::move(url)), token_(std::move(token)), options_(options) {
    // A WebSocket address carries no fragment.
    if (auto hash = url_.find('#'); hash != std::string::npos) url_.erase(hash);
}

WSSTransport::~WSSTransport() {
    cancel(task_);
    for (auto& link : retired_) cancel(link);
}

// Does nothing for an empty or already cancelled link. One still in its handshake has no
// connection to close, so it is only marked and runLink() closes it later.
void WSSTransport::cancel(const std::shared_ptr<Link>& link) {
    if (!link || link->cancelled) return;
    link->cancelled = true;
    if (link->connection) link->connection->cancel();
    if (link->linger) link->linger->cancel();
}

void WSSTransport::startLink(const Executor& executor) {
    auto link = std::make_shared<Link>();
    task_ = link;
    spawnDetached(executor, runLink(link, token_), "[WSSTransport]");
}

Task<void> WSSTransport::open() {
    // Cancelled before it is dropped, so the old link's end is not reported as a lost connection.
    cancel(task_);
    task_.reset();
    startLink(co_await asio::this_coro::executor);
}

Task<void> WSSTransport::handOver(std::chrono::steady_clock::duration linger) {
    auto executor = co_await asio::this_coro::executor;
    // Drops links whose linger has run out since the last handover.
    std::erase_if(retired_, [](const std::shared_ptr<Link>& link) { return link->cancelled; });
    // Nothing is awaited between emptying task_ and starting the new link, so no send on this
    // executor finds it empty.
    if (auto previous = std::exchange(task_, nullptr); previous && !previous->cancelled) {
        previous->linger = std::make_unique<asio::steady_timer>(executor, linger);
        // The link owns the timer, so a strong pointer here would keep the link alive through its
        // own wait. A cancelled timer reports an error and does nothing.
        previous->linger->async_wait([weak = std::weak_ptr<Link>(previous)](boost::system::error_code ec) {
            if (!ec) cancel(weak.lock());
        });
        retired_.push_back(std::move(previous));
    }
    startLink(executor);
}

void WSSTransport::releasePrevious() {
    for (auto& link : retired_) cancel(link);
    retired_.clear();
}

Task<void> WSSTransport::runLink(std::shared_ptr<Link> link, std::string token) {
    // Held weakly, so a connection waiting for messages does not keep the transport alive.
    std::weak_ptr<WSSTransport> weak = weak_from_this();
    std::shared_ptr<WebSocketConnection> conn;
    HeaderList headers;
    headers.emplace_back("Authorization", "Bearer " + token);
    try {
        conn = co_await WebSocketConnection::connect(url_, std::move(headers), options_);
    } catch (...) {
        link->ended = true;
        link->ready.fail(std::current_exception());
        if (auto self = weak.lock()) self->linkEnded(link);
        co_return;
    }
    // The link was given up during the handshake, when cancel() had no connection to close.
    // Failing the promise wakes the waiters, which then look for a replacement.
    if (link->cancelled) {
        conn->cancel();
        link->ready.fail(std::make_exception_ptr(NetError(NetError::Kind::cancelled, "cancelled")));
        co_return;
    }
    link->connection = conn;
    link->ready.fulfil(conn);
    // The receive loop ends when the connection fails or is cancelled; only the end of the live
    // connection is told, so the owner opens a new one without waiting for a send to fail.
    for (;;) {
        WebSocketMessage message;
        try {
            message = co_await conn->receive();
        } catch (const std::exception&) {
            // A cancelled connection ends here too; linkEnded() sorts that case out by the flag.
            link->ended = true;
            if (auto self = weak.lock()) self->linkEnded(link);
            co_return;
        }
        // Checked after each wait, so a frame that arrives after cancellation is dropped. A
        // retired link is not cancelled yet, and its frames still reach the same stream.
        auto self = weak.lock();
        if (!self || link->cancelled) co_return;
        self->stream_.yield(std::move(message.data));
    }
}

void WSSTransport::linkEnded(const std::shared_ptr<Link>& link) {
    // A retired link is no longer task_, so its end stays silent.
    if (link->cancelled || task_ != link || !lost_) return;
    lost_();
}

Task<void> WSSTransport::connected() {
    // A reopen while this waited replaces the connection: the new one is waited for. Bounded, as
    // for sends.
    for (int attempt = 0;; ++attempt) {
        auto link = task_;
        if (!link) throw ZunoError::network("wss not open");
        try {
            co_await link->ready.wait();
            // The promise stays fulfilled after the connection dies, so only this flag shows that
            // it is gone.
            if (link->ended) throw ZunoError::network("wss connection lost");
            co_return;
        } catch (const std::exception& e) {
            // Only a link that was cancelled and replaced is worth another try. Attempts 0 and 1
            // may continue, so at most three links are waited for.
            if (link->cancelled && task_ && task_ != link && attempt < 2) continue;
            throw mapHandshakeFailure(e);
        }
    }
}

ZunoError WSSTransport::mapHandshakeFailure(const std::exception& error) {
    if (auto net = dynamic_cast<const NetError*>(&error)) {
        // Other refusals fall through: a 503 becomes a network error.
        if (net->kind == NetError::Kind::upgradeRefused && (net->status == 401 || net->status == 403))
            return ZunoError::auth(AuthError::tokenInvalid());
    }
    if (auto z = dynamic_cast<const ZunoError*>(&error)) return *z;
    return ZunoError::network(error.what());
}

Task<void> WSSTransport::acquireWrite() {
    if (!writing_) {
        writing_ = true;
        co_return;
    }
    auto turn = std::make_shared<Promise<bool>>();
    writeWaiters_.push_back(turn);
    try {
        co_await turn->wait();
    } catch (...) {
        // Given up while queued: pass a turn already handed over on, or leave the queue.
        if (turn->isSettled()) releaseWrite();
        else std::erase(writeWaiters_, turn);
        throw;
    }
}

void WSSTransport::releaseWrite() {
    if (writeWaiters_.empty()) {
        writing_ = false;
        return;
    }
    // writing_ stays true while the turn passes on; clearing it would let a new sender in before
    // the chosen waiter resumes.
    auto next = std::move(writeWaiters_.front());
    writeWaiters_.pop_front();
    next->fulfil(true);
}

Task<void> WSSTransport::sendFrame(Bytes frame, bool more) {
    if (!task_) throw ZunoError::network("wss not open");

    // Keeps the transport alive across the waits. It is declared before the release guard and so
    // destroyed after it, which the guard's plain pointer relies on.
    auto self = shared_from_this();
    co_await acquireWrite();
    struct Release {
        WSSTransport* transport;
        ~Release() { transport->releaseWrite(); }
    } release{this};

    // A reopen while this send waited replaces the connection: the frame goes on the new one.
    // Bounded, so a transport reopened over and over still answers.
    for (int attempt = 0;; ++attempt) {
        // Read again on each attempt, after the write turn is won, because task_ may have changed
        // meanwhile.
        auto link = task_;
        if (!link) throw ZunoError::network("wss not open");
        try {
            auto conn = link->connection;
            if (!conn) conn = co_await link->ready.wait();
            // The frame is not moved, as another attempt may need it.
            co_await conn->sendBinary(frame, more);
            co_return;
        } catch (const std::exception& e) {
            if (link->cancelled && task_ && task_ != link && attempt < 2) continue;
            auto mapped = mapHandshakeFailure(e);
            // An auth error keeps its type so the caller can tell a refused token from a broken
            // connection.
            if (mapped.is<ZunoError::Auth>()) throw mapped;
            throw ZunoError::network(std::string("wss send: ") + e.what());
        }
    }
}

void WSSTransport::flush() {
    // Before the handshake is done nothing has been written, so there is nothing to flush.
    if (task_ && task_->connection) task_->connection->flush();
}

Task<void> WSSTransport::close() {
    cancel(task_);
    task_.reset();
    // Retired links deliver into the same stream, so they are stopped before it is finished.
    releasePrevious();
    stream_.finish();
    co_return;
}

Task<AsyncStream<Bytes>> WSSTransport::frames() { co_return stream_; }

Task<void> WSSTransport::replaceToken(std::string token) {
    // Used from the next open() or handOver() on; a link already started has its own copy of the
    // old token.
    token_ = std::move(token);
    co_return;
}

} // namespace zuno

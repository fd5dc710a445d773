// Keeping the connection: a connection that ends by itself (the server closed or restarted, the
// network dropped, the peer stopped answering its pings or its calls) is opened again after growing
// pauses, for as long as the client is open, and the followed streams are caught up from the
// positions kept here, so a client that only listens hears again without sending anything.
#include <algorithm>

#include <boost/asio/redirect_error.hpp>

#include "core/Binlog/ObjectUpdateEnvelope.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Sync/ObjectUpdatePipeline.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

namespace {

// Frames asked for at once when catching a stream up; pages beyond the last are left to the gap
// repair of the next push.
constexpr std::int32_t resumePageLimit = 200;
constexpr int resumePages = 50;
// A catch-up that keeps failing while the connection is up gives up after this many tries; the
// next push's gap repair fetches what it missed.
constexpr int resumeTries = 3;

} // namespace

void ZunoClient::stopReconnecting() {
    reconnectStopped_ = true;
    if (reconnectTimer_) reconnectTimer_->cancel();
    transport_->setConnectionLostHandler({});
}

void ZunoClient::connectionLost() {
    if (reconnectStopped_ || reconnecting_ || !executor_) return;
    reconnecting_ = true;
    logLine("[ZunoClient] connection lost; reconnecting");
    spawnDetached(*executor_, reconnect(weak_from_this()), "[ZunoClient]");
}

void ZunoClient::replaceUnansweringConnection() {
    const auto unanswered = std::exchange(unansweredCalls_, 0);
    if (reconnectStopped_ || reconnecting_ || !executor_) return;
    logLine("[ZunoClient] " + std::to_string(unanswered) + " calls in a row went unanswered; replacing the connection");
    // The live connection is dropped first: the tries would otherwise find it up and keep it.
    spawnDetached(*executor_, [](std::weak_ptr<ZunoClient> weak) -> Task<void> {
        auto self = weak.lock();
        if (!self || self->reconnectStopped_ || self->reconnecting_) co_return;
        co_await self->transport_->open();
        self->connectionLost();
    }(weak_from_this()), "[ZunoClient]");
}

std::chrono::steady_clock::duration ZunoClient::jittered(std::chrono::steady_clock::duration pause) {
    const auto half = pause / 2;
    const auto spread = static_cast<std::uint64_t>(std::max<std::chrono::steady_clock::rep>(half.count(), 0)) + 1;
    return half + std::chrono::steady_clock::duration(static_cast<std::chrono::steady_clock::rep>(randomSource_() % spread));
}

Task<void> ZunoClient::reconnect(std::weak_ptr<ZunoClient> weak) {
    // However the loop ends, a later loss starts a new one.
    struct Done {
        std::weak_ptr<ZunoClient> client;
        ~Done() {
            if (auto self = client.lock()) self->reconnecting_ = false;
        }
    } done{weak};

    auto executor = co_await asio::this_coro::executor;
    std::chrono::steady_clock::duration pause{};
    bool refreshed = false;
    int resumeFailures = 0;
    for (std::uint64_t tries = 1;; ++tries) {
        std::shared_ptr<asio::steady_timer> timer;
        {
            auto self = weak.lock();
            if (!self || self->reconnectStopped_) co_return;
            pause = tries == 1 ? self->timing_.reconnectDelay : std::min(pause * 2, self->timing_.reconnectDelayLimit);
            timer = std::make_shared<asio::steady_timer>(executor, self->jittered(pause));
            self->reconnectTimer_ = timer;
        }
        boost::system::error_code ec;
        co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));

        auto self = weak.lock();
        if (!self || self->reconnectStopped_) co_return;
        try {
            co_await self->reconnectOnce(refreshed);
        } catch (const ZunoError& e) {
            if (!e.is<ZunoError::Auth>()) continue;
            // The server no longer takes this session's tokens: only signing in again helps.
            logLine("[ZunoClient] reconnect refused: " + escapeForLog(e.what()));
            co_return;
        } catch (const std::exception&) {
            continue;
        }
        try {
            co_await self->resumeStreams();
        } catch (const std::exception& e) {
            if (++resumeFailures < resumeTries) continue;
            logLine("[ZunoClient] catching up after the reconnect failed: " + escapeForLog(e.what()));
        }
        try {
            // Lost again while the streams were caught up: that loss went unheard, so go on here.
            co_await self->transport_->connected();
        } catch (const std::exception&) {
            continue;
        }
        ++self->reconnectCount_;
        logLine("[ZunoClient] reconnected after " + std::to_string(tries) + (tries == 1 ? " try" : " tries"));
        if (self->reconnected_) self->reconnected_();
        co_return;
    }
}

Task<void> ZunoClient::reconnectOnce(bool& refreshed) {
    auto self = shared_from_this();
    try {
        // A send that failed meanwhile reopened the transport: its connection is waited for
        // rather than replaced, so the answer on its way there is not lost.
        co_await transport_->connected();
        co_return;
    } catch (const std::exception&) {
    }
    co_await transport_->open();
    try {
        co_await transport_->connected();
        co_return;
    } catch (const ZunoError& e) {
        if (!e.is<ZunoError::Auth>() || refreshed || !authClient_ || !tokens_) throw;
    }
    // The upgrade was refused for the tokens (they ran out while the server was away): one
    // refresh, which reconnects with the new access token.
    co_await refreshTokens();
    refreshed = true;
    co_await transport_->connected();
}

Task<void> ZunoClient::resumeStreams() {
    auto self = shared_from_this();
    if (!objectUpdatePipeline_) co_return;
    for (const auto stream : followedStreams_) {
        std::uint64_t after = objectUpdatePipeline_->position(stream.domainID, stream.streamID);
        for (int page = 0; page < resumePages; ++page) {
            auto frames = co_await fetchObjectUpdateDiff(stream.domainID, stream.streamID, after, resumePageLimit);
            bool readable = true;
            for (const auto& frame : frames) {
                try {
                    after = std::max(after, ObjectUpdateEnvelope::decode(frame).position);
                } catch (const std::exception&) {
                    readable = false; // the intake reports it; the pages after it cannot be placed
                }
                // Taken in behind the pushes already queued, in order; what they brought already
                // is recognised there by its position.
                co_await applyObjectUpdateFrame(frame);
            }
            if (!readable || frames.size() < static_cast<std::size_t>(resumePageLimit)) break;
        }
    }
}

} // namespace zuno

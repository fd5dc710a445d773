#include "core/Network/ZunoClient.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>

#include "core/Auth/AuthClient.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

namespace {

std::string secondsText(std::chrono::steady_clock::duration d) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(ms) / 1000.0);
    return buf;
}

std::string callText(std::string_view route, std::string_view action, std::uint64_t id) {
    return "route=" + std::string(route) + " action=" + std::string(action) + " random=" + std::to_string(id);
}

bool isCancellation(const boost::system::system_error& e) { return e.code() == asio::error::operation_aborted; }

} // namespace

ZunoClient::RandomSource ZunoClient::defaultRandomSource() {
    return [] {
        // One draw from the source per few hundred ids: a draw costs about as much as a whole call.
        struct Pool {
            std::array<std::uint64_t, 256> ids{};
            std::size_t next = 256;
        };
        thread_local Pool pool;
        for (;;) {
            if (pool.next == pool.ids.size()) {
                crypto::fillRandom(std::span(reinterpret_cast<std::uint8_t*>(pool.ids.data()), sizeof pool.ids));
                pool.next = 0;
            }
            // Rejecting 0 keeps the draw uniform over 1 ... 2^64 - 1.
            if (const std::uint64_t id = pool.ids[pool.next++]; id != 0) return id;
        }
    };
}

ZunoClient::ZunoClient(std::shared_ptr<FrameTransport> transport, std::shared_ptr<MessageReconciler> reconciler,
                       std::shared_ptr<AuthClient> authClient, std::optional<Tokens> tokens,
                       std::shared_ptr<E2EKeyProvider> e2eKeyProvider,
                       std::shared_ptr<ObjectUpdatePipeline> objectUpdatePipeline, RandomSource randomSource,
                       ZunoClientTiming timing)
    : transport_(std::move(transport)),
      wss_(std::dynamic_pointer_cast<WSSTransport>(transport_)),
      reconciler_(std::move(reconciler)),
      authClient_(std::move(authClient)),
      tokens_(std::move(tokens)),
      e2eKeyProvider_(std::move(e2eKeyProvider)),
      objectUpdatePipeline_(std::move(objectUpdatePipeline)),
      randomSource_(std::move(randomSource)),
      timing_(timing) {}

ZunoClient::~ZunoClient() = default;

// --- lifecycle ---

Task<void> ZunoClient::onOpen() {
    executor_ = co_await asio::this_coro::executor;
    transport_->setConnectionLostHandler([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->connectionLost();
    });
    co_await transport_->open();
    auto frames = co_await transport_->frames();
    auto control = std::make_shared<ReadLoopControl>();
    readLoopTask_ = control;
    auto loop = [](std::weak_ptr<ZunoClient> weak, AsyncStream<Bytes> frames,
                   std::shared_ptr<ReadLoopControl> control) -> Task<void> {
        auto self = weak.lock();
        if (!self) co_return;
        co_await self->readLoop(std::move(frames), std::move(control));
    };
    auto slot = control->signal.slot();
    spawnDetached(co_await asio::this_coro::executor, loop(weak_from_this(), std::move(frames), control), "[ZunoClient]",
                  slot);
}

Task<void> ZunoClient::close() {
    stopReconnecting();
    if (auto control = std::exchange(readLoopTask_, nullptr)) {
        control->stopped = true;
        control->signal.emit(asio::cancellation_type::terminal);
    }
    co_await transport_->close();
}

Task<void> ZunoClient::replaceToken(Tokens tokens) {
    tokens_ = tokens;
    ++tokenGeneration_;
    if (!wss_) co_return;
    co_await wss_->replaceToken(tokens.access);
    // Calls already on their way keep the connection they went out on until their answers are in;
    // reconnecting under them would lose those answers.
    handoverGeneration_ = tokenGeneration_;
    callsBeforeHandover_ = pendingRPCs_.size();
    try {
        if (callsBeforeHandover_ > 0) co_await wss_->handOver(timing_.rpcCallTimeout);
        else co_await wss_->open();
    } catch (const std::exception&) {
        // A connection that did not come up shows at the next send, which reopens it.
    }
}

// --- call engine ---

std::uint64_t ZunoClient::nextRPCID() {
    std::uint64_t id = randomSource_();
    if (id == 0) id = 1;
    while (pendingRPCs_.contains(id) || reservedRPCIDs_.contains(id)) {
        id = (id == UINT64_MAX) ? 1 : id + 1;
    }
    reservedRPCIDs_.insert(id);
    return id;
}

Task<ResponseEnvelope> ZunoClient::rawCall(const RequestEnvelope& request) {
    if (request.random == 0) {
        logLine("client RPC random must be nonzero");
        std::abort();
    }
    Bytes bytes = EnvelopeCodec::encode(request);
    auto self = shared_from_this();
    auto executor = co_await asio::this_coro::executor;
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, ResponseEnvelope)>(
        [&](auto handler) { registerCall(CallHandler(std::move(handler)), request, std::move(bytes), executor); },
        asio::use_awaitable);
}

void ZunoClient::registerCall(CallHandler handler, const RequestEnvelope& request, Bytes bytes,
                              const Executor& executor) {
    const auto id = request.random;
    reservedRPCIDs_.erase(id);
    const auto serial = ++callSerial_;
    if (auto slot = asio::get_associated_cancellation_slot(handler); slot.is_connected()) {
        slot.assign([weak = weak_from_this(), id, serial](asio::cancellation_type) {
            if (auto client = weak.lock()) client->cancelPendingRPC(id, serial);
        });
    }
    if (pendingRPCs_.contains(id)) {
        // Only an id that did not come from nextRPCID() can collide; it must not take over the other call.
        const std::string reason = "rpc id already pending " + callText(request.route, request.action, id);
        resume(executor, std::move(handler), std::make_exception_ptr(ZunoError::network(reason)), {});
        return;
    }
    pendingRPCs_.try_emplace(id, PendingCall{std::move(handler), executor, request.route, request.action, serial,
                                             tokenGeneration_});

    dropStaleDeadlines();
    deadlines_.push_back({std::chrono::steady_clock::now() + timing_.rpcCallTimeout, id, serial});
    armDeadlineTimer(executor);

    outbox_.push_back({id, serial, std::move(bytes)});
    if (!writerRunning_) {
        writerRunning_ = true;
        spawnDetached(executor, drainOutbox(), "[ZunoClient]");
    }
}

Task<void> ZunoClient::drainOutbox() {
    auto self = shared_from_this();
    // The first request leaves at once; those registered while it is being written leave together
    // behind it, and the last one of such a burst (or a flush, when the ones behind it ended first)
    // sends them.
    bool held = false;
    while (!outbox_.empty()) {
        Outgoing next = std::move(outbox_.front());
        outbox_.pop_front();
        // A call that ended before its turn (cancelled, timed out) is not written.
        auto it = pendingRPCs_.find(next.id);
        if (it == pendingRPCs_.end() || it->second.serial != next.serial) continue;
        held = !outbox_.empty();
        co_await sendRegisteredRPC(next.id, next.serial, std::move(next.bytes), held);
    }
    if (held) transport_->flush();
    writerRunning_ = false;
}

Task<void> ZunoClient::sendRegisteredRPC(std::uint64_t id, std::uint64_t serial, Bytes bytes, bool more) {
    // The call this send belongs to, while it still waits.
    auto waiting = [&]() -> PendingTable::iterator {
        auto it = pendingRPCs_.find(id);
        return it != pendingRPCs_.end() && it->second.serial == serial ? it : pendingRPCs_.end();
    };
    try {
        if (more) co_await transport_->sendMore(bytes);
        else co_await transport_->send(bytes);
        co_return;
    } catch (const std::exception& e1) {
        auto it = waiting();
        if (it == pendingRPCs_.end()) co_return;
        logLine("[ZunoClient] RPC send failed " + escapeForLog(callText(it->second.route, it->second.action, id)) +
                " error=" + escapeForLog(e1.what()) + "; reopening transport and retrying once");
    }
    std::exception_ptr failure;
    try {
        co_await transport_->open();
        co_await transport_->send(std::move(bytes));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (auto it = waiting(); it != pendingRPCs_.end()) completeCall(it, failure);
}

void ZunoClient::completeCall(PendingTable::iterator it, std::exception_ptr error, ResponseEnvelope answer,
                              bool cancelled) {
    PendingCall call = std::move(it->second);
    pendingRPCs_.erase(it);
    if (call.tokenGeneration < handoverGeneration_ && callsBeforeHandover_ > 0 && --callsBeforeHandover_ == 0 && wss_)
        wss_->releasePrevious();
    // The cancellation handler stays while it runs; every other ending removes it.
    if (auto slot = asio::get_associated_cancellation_slot(call.handler); !cancelled && slot.is_connected()) slot.clear();
    resume(call.executor, std::move(call.handler), std::move(error), std::move(answer));
}

void ZunoClient::resume(const Executor& executor, CallHandler handler, std::exception_ptr error, ResponseEnvelope answer) {
    // The caller resumes on its own executor, after the current handler.
    asio::post(executor, [handler = std::move(handler), error = std::move(error), answer = std::move(answer)]() mutable {
        std::move(handler)(std::move(error), std::move(answer));
    });
}

void ZunoClient::failPendingRPC(std::uint64_t random, const std::string& reason) {
    auto it = pendingRPCs_.find(random);
    if (it == pendingRPCs_.end()) return;
    completeCall(it, std::make_exception_ptr(ZunoError::network(reason)));
}

void ZunoClient::cancelPendingRPC(std::uint64_t random, std::uint64_t serial) {
    auto it = pendingRPCs_.find(random);
    if (it == pendingRPCs_.end() || it->second.serial != serial) return;
    const std::string reason = "rpc cancelled " + callText(it->second.route, it->second.action, random);
    completeCall(it, std::make_exception_ptr(ZunoError::network(reason)), {}, true);
}

void ZunoClient::dropStaleDeadlines() {
    auto stale = [this](const Deadline& d) {
        auto it = pendingRPCs_.find(d.id);
        return it == pendingRPCs_.end() || it->second.serial != d.serial;
    };
    while (!deadlines_.empty() && stale(deadlines_.front())) deadlines_.pop_front();
    // Answered calls behind a slow one are swept now and then, so the queue stays near the table's size.
    if (deadlines_.size() > 2 * pendingRPCs_.size() + 64) std::erase_if(deadlines_, stale);
}

namespace {

// Rides on the deadline timer's wait. Waiting calls and the client hold each other (a call's frame
// keeps the client, the client keeps the call's handler); when the executor is torn down with the
// wait still pending, the waiting calls go with it instead of keeping that cycle alive.
class AbandonedCallsGuard {
public:
    explicit AbandonedCallsGuard(std::function<void()> abandon) : abandon_(std::move(abandon)) {}
    AbandonedCallsGuard(AbandonedCallsGuard&& other) noexcept : abandon_(std::exchange(other.abandon_, nullptr)) {}
    AbandonedCallsGuard& operator=(AbandonedCallsGuard&&) = delete;
    ~AbandonedCallsGuard() {
        if (abandon_) abandon_();
    }
    void ran() { abandon_ = nullptr; }

private:
    std::function<void()> abandon_;
};

} // namespace

void ZunoClient::armDeadlineTimer(const Executor& executor) {
    if (deadlineTimerArmed_ || deadlines_.empty()) return;
    if (!deadlineTimer_) deadlineTimer_ = std::make_unique<asio::steady_timer>(executor);
    deadlineTimer_->expires_at(deadlines_.front().at);
    deadlineTimerArmed_ = true;
    std::weak_ptr<ZunoClient> weak = weak_from_this();
    AbandonedCallsGuard guard([weak] {
        if (auto self = weak.lock()) {
            auto abandoned = std::exchange(self->pendingRPCs_, {});
            abandoned.clear();
        }
    });
    deadlineTimer_->async_wait([weak, guard = std::move(guard)](boost::system::error_code ec) mutable {
        guard.ran();
        auto self = weak.lock();
        if (!self) return;
        self->deadlineTimerArmed_ = false;
        if (!ec) self->expireDeadlines();
    });
}

void ZunoClient::expireDeadlines() {
    const auto now = std::chrono::steady_clock::now();
    while (!deadlines_.empty() && deadlines_.front().at <= now) {
        const Deadline due = deadlines_.front();
        deadlines_.pop_front();
        auto it = pendingRPCs_.find(due.id);
        if (it == pendingRPCs_.end() || it->second.serial != due.serial) continue;
        const std::string reason = "rpc timeout " + callText(it->second.route, it->second.action, due.id);
        completeCall(it, std::make_exception_ptr(ZunoError::network(reason)));
        ++unansweredCalls_;
    }
    dropStaleDeadlines();
    if (deadlineTimer_) armDeadlineTimer(deadlineTimer_->get_executor());
    if (timing_.unansweredCallsBeforeReconnect > 0 && unansweredCalls_ >= timing_.unansweredCallsBeforeReconnect)
        replaceUnansweringConnection();
}

Task<Tokens> ZunoClient::refreshTokens() {
    if (!refreshInFlight_) {
        refreshInFlight_ = std::make_shared<Promise<Tokens>>();
        // Its own task, so a caller that gives up does not end the refresh the others wait for.
        spawnDetached(co_await asio::this_coro::executor, runRefresh(refreshInFlight_), "[ZunoClient]");
    }
    auto flight = refreshInFlight_;
    co_return co_await flight->wait();
}

Task<void> ZunoClient::runRefresh(std::shared_ptr<Promise<Tokens>> flight) {
    auto self = shared_from_this();
    try {
        auto fresh = co_await authClient_->refresh(tokens_->refresh);
        co_await replaceToken(fresh);
        if (tokensRefreshed_) tokensRefreshed_(fresh);
        flight->fulfil(fresh);
    } catch (const ZunoError& e) {
        // Only a refusal of the credentials means the session is gone; a network or server
        // failure of the refresh is passed on as it is.
        if (e.is<ZunoError::Auth>()) flight->fail(std::make_exception_ptr(ZunoError::auth(AuthError::tokenInvalid())));
        else flight->fail(std::current_exception());
    } catch (...) {
        flight->fail(std::current_exception());
    }
    if (refreshInFlight_ == flight) refreshInFlight_.reset();
}

Task<ResponseEnvelope> ZunoClient::call(RequestEnvelope request) {
    const std::uint64_t generation = tokenGeneration_;
    auto answer = co_await rawCall(request);
    if (answer.status != 401) co_return answer;
    if (!authClient_ || !tokens_) co_return answer;

    // A 401 for tokens that have been replaced since the call went out is answered by that
    // replacement; only one for the current tokens (or one during a refresh) waits for a refresh.
    if (generation == tokenGeneration_ || refreshInFlight_) {
        try {
            co_await refreshTokens();
        } catch (const boost::system::system_error& e) {
            if (!isCancellation(e)) throw;
            throw ZunoError::network("rpc cancelled " + callText(request.route, request.action, request.random));
        }
    }

    RequestEnvelope repeat{nextRPCID(), std::move(request.route), std::move(request.action), std::move(request.data)};
    auto second = co_await rawCall(repeat);
    if (second.status == 401) throw ZunoError::auth(AuthError::tokenInvalid());
    co_return second;
}

Task<ResponseEnvelope> ZunoClient::callWithTimeout(RequestEnvelope request, std::chrono::steady_clock::duration limit) {
    using namespace asio::experimental::awaitable_operators;
    auto self = shared_from_this();
    const auto id = request.random;
    const std::string reason = "rpc timeout after " + secondsText(limit) + "s";
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto result = co_await (call(std::move(request)) || timer.async_wait(asio::use_awaitable));
    if (result.index() == 0) co_return std::move(std::get<0>(result));
    failPendingRPC(id, reason);
    throw ZunoError::network(reason);
}

// --- read loop ---

Task<void> ZunoClient::readLoop(AsyncStream<Bytes> frames, std::shared_ptr<ReadLoopControl> control) {
    // close() cancels the wait for the next frame; that is the loop's only exception on its way out.
    while (!control->stopped) {
        auto frame = co_await frames.next();
        if (!frame || control->stopped) co_return;
        if constexpr (uiTestLogging) logLine("[UITEST] readLoop frame_bytes=" + std::to_string(frame->size()));

        std::optional<ResponseEnvelope> response;
        try {
            response = EnvelopeCodec::decodeResponse(*frame);
        } catch (const EnvelopeError&) {
        }
        if (response && response->random == 0) {
            if (response->status == 200 && response->code == 0) {
                if (objectUpdatePipeline_) {
                    try {
                        co_await applyObjectUpdateFrame(response->data);
                    } catch (const std::exception& e) {
                        logLine("[ObjectUpdate][protocol_error] apply failed error=" + escapeForLog(e.what()) +
                                " data_bytes=" + std::to_string(response->data.size()));
                    }
                } else {
                    logLine("[ObjectUpdate][protocol_error] dropped random=0 response: pipeline not configured data_bytes=" +
                            std::to_string(response->data.size()));
                }
            } else {
                logLine("[ObjectUpdate][protocol_error] random=0 response is not object update status=" +
                        std::to_string(response->status) + " code=" + std::to_string(response->code));
            }
            continue;
        }
        if (response) {
            unansweredCalls_ = 0;
            if (auto it = pendingRPCs_.find(response->random); it != pendingRPCs_.end()) {
                if constexpr (uiTestLogging)
                    logLine("[UITEST] readLoop matched RPC response random=" + std::to_string(response->random));
                completeCall(it, nullptr, std::move(*response));
                continue;
            }
        }
        try {
            auto request = EnvelopeCodec::decode(*frame);
            logLine("[ObjectUpdate][protocol_error] dropped request-shaped server frame route=" +
                    escapeForLog(request.route) + " action=" + escapeForLog(request.action) +
                    " random=" + std::to_string(request.random));
        } catch (const EnvelopeError&) {
            if constexpr (uiTestLogging) logLine("[UITEST] readLoop dropped malformed frame");
        }
    }
}

} // namespace zuno

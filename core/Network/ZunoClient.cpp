#include "core/Network/ZunoClient.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "core/Auth/AuthClient.hpp"
#include "platform/async/Sleep.hpp"
#include "platform/async/Spawn.hpp"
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

} // namespace

ZunoClient::RandomSource ZunoClient::defaultRandomSource() {
    return [] {
        thread_local std::mt19937_64 engine{std::random_device{}()};
        std::uniform_int_distribution<std::uint64_t> dist(1, UINT64_MAX);
        return dist(engine);
    };
}

ZunoClient::ZunoClient(std::shared_ptr<FrameTransport> transport, std::shared_ptr<MessageReconciler> reconciler,
                       std::shared_ptr<AuthClient> authClient, std::optional<Tokens> tokens,
                       std::shared_ptr<E2EKeyProvider> e2eKeyProvider,
                       std::shared_ptr<ObjectUpdatePipeline> objectUpdatePipeline, RandomSource randomSource,
                       ZunoClientTiming timing)
    : transport_(std::move(transport)),
      reconciler_(std::move(reconciler)),
      authClient_(std::move(authClient)),
      tokens_(std::move(tokens)),
      e2eKeyProvider_(std::move(e2eKeyProvider)),
      objectUpdatePipeline_(std::move(objectUpdatePipeline)),
      randomSource_(std::move(randomSource)),
      timing_(timing) {}

ZunoClient::~ZunoClient() {
    for (auto& [id, pending] : pendingRPCs_)
        if (pending.timer) pending.timer->cancel();
}

// --- lifecycle ---

Task<void> ZunoClient::onOpen() {
    co_await transport_->open();
    auto frames = co_await transport_->frames();
    Promise<bool> stop;
    readLoopTask_ = stop;
    std::weak_ptr<ZunoClient> weak = weak_from_this();
    auto loop = [](std::weak_ptr<ZunoClient> weak, AsyncStream<Bytes> frames, Promise<bool> stop) -> Task<void> {
        auto self = weak.lock();
        if (!self) co_return;
        co_await self->readLoop(std::move(frames), std::move(stop));
    };
    spawnDetached(co_await asio::this_coro::executor, loop(weak, std::move(frames), std::move(stop)), "[ZunoClient]");
}

Task<void> ZunoClient::close() {
    if (readLoopTask_) readLoopTask_->fulfil(true);
    readLoopTask_.reset();
    co_await transport_->close();
}

Task<void> ZunoClient::replaceToken(Tokens tokens) {
    tokens_ = tokens;
    if (auto wss = std::dynamic_pointer_cast<WSSTransport>(transport_)) {
        co_await wss->replaceToken(tokens.access);
        try {
            co_await wss->open();
        } catch (const std::exception&) {
            // A connection that did not come up shows at the next send, which reopens it.
        }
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

Task<ResponseEnvelope> ZunoClient::rawCall(RequestEnvelope request) {
    if (request.random == 0) {
        logLine("client RPC random must be nonzero");
        std::abort();
    }
    auto bytes = EnvelopeCodec::encode(request);
    auto executor = co_await asio::this_coro::executor;
    auto self = shared_from_this();
    const auto id = request.random;

    reservedRPCIDs_.erase(id);
    PendingCall pending;
    pending.timer = std::make_shared<asio::steady_timer>(executor, timing_.rpcCallTimeout);
    auto promise = pending.promise;
    pendingRPCs_[id] = pending;

    std::string reason = "rpc timeout route=" + request.route + " action=" + request.action + " random=" + std::to_string(id);
    std::weak_ptr<ZunoClient> weak = self;
    pending.timer->async_wait([weak, id, reason](boost::system::error_code ec) {
        if (ec) return; // answered: the entry is gone already
        if (auto client = weak.lock()) client->failPendingRPC(id, reason);
    });
    spawnDetached(executor, sendRegisteredRPC(std::move(request), std::move(bytes)), "[ZunoClient]");

    co_return co_await promise.wait();
}

Task<void> ZunoClient::sendRegisteredRPC(RequestEnvelope request, Bytes bytes) {
    auto self = shared_from_this();
    const auto id = request.random;
    auto completeWith = [&](std::exception_ptr e) {
        auto it = pendingRPCs_.find(id);
        if (it == pendingRPCs_.end()) return;
        auto pending = std::move(it->second);
        pendingRPCs_.erase(it);
        pending.timer->cancel();
        pending.promise.fail(e);
    };
    try {
        co_await transport_->send(bytes);
        co_return;
    } catch (const std::exception& e1) {
        logLine("[ZunoClient] RPC send failed route=" + escapeForLog(request.route) + " action=" +
                escapeForLog(request.action) + " random=" + std::to_string(id) + " error=" + escapeForLog(e1.what()) +
                "; reopening transport and retrying once");
    }
    try {
        co_await transport_->open();
    } catch (...) {
        completeWith(std::current_exception());
        co_return;
    }
    try {
        co_await transport_->send(std::move(bytes));
    } catch (...) {
        completeWith(std::current_exception());
    }
}

void ZunoClient::failPendingRPC(std::uint64_t random, const std::string& reason) {
    auto it = pendingRPCs_.find(random);
    if (it == pendingRPCs_.end()) return;
    auto pending = std::move(it->second);
    pendingRPCs_.erase(it);
    pending.timer->cancel();
    pending.promise.fail(std::make_exception_ptr(ZunoError::network(reason)));
}

Task<Tokens> ZunoClient::refreshTokens() {
    if (refreshInFlight_) co_return co_await refreshInFlight_->wait();
    auto flight = std::make_shared<Promise<Tokens>>();
    refreshInFlight_ = flight;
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
    refreshInFlight_.reset();
    co_return co_await flight->wait();
}

Task<ResponseEnvelope> ZunoClient::call(RequestEnvelope request) {
    auto answer = co_await rawCall(request);
    if (answer.status != 401) co_return answer;
    if (!authClient_ || !tokens_) co_return answer;

    co_await refreshTokens();

    RequestEnvelope repeat{nextRPCID(), request.route, request.action, std::move(request.data)};
    auto second = co_await rawCall(std::move(repeat));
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

Task<void> ZunoClient::readLoop(AsyncStream<Bytes> frames, Promise<bool> stop) {
    using namespace asio::experimental::awaitable_operators;
    for (;;) {
        auto next = co_await (frames.next() || stop.wait());
        if (next.index() == 1) co_return; // close()
        auto frame = std::move(std::get<0>(next));
        if (!frame) co_return;
        logLine("[UITEST] readLoop frame_bytes=" + std::to_string(frame->size()));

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
            auto it = pendingRPCs_.find(response->random);
            if (it != pendingRPCs_.end()) {
                auto pending = std::move(it->second);
                pendingRPCs_.erase(it);
                pending.timer->cancel();
                logLine("[UITEST] readLoop matched RPC response random=" + std::to_string(response->random));
                pending.promise.fulfil(std::move(*response));
                continue;
            }
        }
        try {
            auto request = EnvelopeCodec::decode(*frame);
            logLine("[ObjectUpdate][protocol_error] dropped request-shaped server frame route=" +
                    escapeForLog(request.route) + " action=" + escapeForLog(request.action) +
                    " random=" + std::to_string(request.random));
        } catch (const EnvelopeError&) {
            logLine("[UITEST] readLoop dropped malformed frame");
        }
    }
}

} // namespace zuno

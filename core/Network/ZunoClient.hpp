#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/asio/cancellation_signal.hpp>

#include "core/Auth/Tokens.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "core/Network/EnvelopeCodec.hpp"
#include "core/Network/FrameTransport.hpp"
#include "core/Network/ServerErrorMapping.hpp"
#include "core/Network/WSSTransport.hpp"
#include "platform/async/Promise.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

class AuthClient;
class E2EKeyProvider;
class MessageReconciler;
class ObjectUpdatePipeline;

// The server's acknowledgement of one sent message.
struct SendResult {
    std::int64_t messageID = 0;
    std::int64_t seq = 0;
    Date sentAt;
    bool operator==(const SendResult&) const = default;
};

// Durations of the call engine; tests shorten them.
struct ZunoClientTiming {
    std::chrono::steady_clock::duration rpcCallTimeout = std::chrono::seconds(30);
};

// The connection to the chat server: the call engine over one frame transport, the read loop
// that answers calls and takes in pushed object updates, and the typed server calls.
// All of its state is touched on the executor that runs it (the main executor).
class ZunoClient : public std::enable_shared_from_this<ZunoClient> {
public:
    using RandomSource = std::function<std::uint64_t()>;

    static constexpr std::uint64_t rpcCallTimeoutSeconds = 30;
    static constexpr std::uint64_t mediaCallTimeoutSeconds = 30;

    // A uniformly random id in 1 ... 2^64 - 1.
    static RandomSource defaultRandomSource();

    ZunoClient(std::shared_ptr<FrameTransport> transport, std::shared_ptr<MessageReconciler> reconciler,
               std::shared_ptr<AuthClient> authClient, std::optional<Tokens> tokens,
               std::shared_ptr<E2EKeyProvider> e2eKeyProvider, std::shared_ptr<ObjectUpdatePipeline> objectUpdatePipeline,
               RandomSource randomSource = defaultRandomSource(), ZunoClientTiming timing = {});
    ~ZunoClient();

    Task<void> onOpen();
    Task<void> close();
    Task<void> replaceToken(Tokens tokens);

    // The owner learns of refreshed tokens here, to persist them and re-arm its other clients.
    void setTokensRefreshedHandler(std::function<void(const Tokens&)> handler) { tokensRefreshed_ = std::move(handler); }

    std::uint64_t nextRPCID();
    Task<ResponseEnvelope> call(RequestEnvelope request);
    // Races the call against an extra deadline (the media calls).
    Task<ResponseEnvelope> callWithTimeout(RequestEnvelope request, std::chrono::steady_clock::duration limit);
    Task<ResponseEnvelope> callWithTimeout(RequestEnvelope request, std::uint64_t seconds) {
        return callWithTimeout(std::move(request), std::chrono::seconds(seconds));
    }

    static std::optional<ZunoError> mapError(const ResponseEnvelope& response, std::string_view action) {
        return mapServerError(response, action);
    }
    static void checkServerStatus(const ResponseEnvelope& response, std::string_view action = {}) {
        zuno::checkServerStatus(response, action);
    }
    const std::optional<Tokens>& tokens() const { return tokens_; }
    std::size_t pendingCallCount() const { return pendingRPCs_.size(); }

    // --- typed server calls begin ---
    // --- typed server calls end ---

private:
    struct PendingCall {
        Promise<ResponseEnvelope> promise;
        std::shared_ptr<asio::steady_timer> timer;
    };

    Task<ResponseEnvelope> rawCall(RequestEnvelope request);
    Task<void> sendRegisteredRPC(RequestEnvelope request, Bytes bytes);
    void failPendingRPC(std::uint64_t random, const std::string& reason);
    // One refresh at a time: concurrent 401s wait for the refresh already running.
    Task<Tokens> refreshTokens();

    Task<void> readLoop(AsyncStream<Bytes> frames);
    Task<void> applyObjectUpdateFrame(const Bytes& data);

    std::shared_ptr<FrameTransport> transport_;
    std::shared_ptr<MessageReconciler> reconciler_;
    std::shared_ptr<AuthClient> authClient_;
    std::optional<Tokens> tokens_;
    std::shared_ptr<E2EKeyProvider> e2eKeyProvider_;
    std::shared_ptr<ObjectUpdatePipeline> objectUpdatePipeline_;
    RandomSource randomSource_;
    ZunoClientTiming timing_;

    std::unordered_map<std::uint64_t, PendingCall> pendingRPCs_;
    std::unordered_set<std::uint64_t> reservedRPCIDs_;
    std::shared_ptr<boost::asio::cancellation_signal> readLoopTask_;
    std::shared_ptr<Promise<Tokens>> refreshInFlight_;
    std::vector<std::string> fetchedSchemaHashes_;
    std::function<void(const Tokens&)> tokensRefreshed_;

    // --- typed server call state begin ---
    // --- typed server call state end ---
};

} // namespace zuno

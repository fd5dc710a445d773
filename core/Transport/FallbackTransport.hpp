#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "core/Transport/ZunoTransport.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno {

// Tries its transports in order of preference and keeps the first that connects.
// One send tries each transport at most once: a transport that failed to connect or to send
// during that send is skipped by the reconnect passes that follow, so a link that connects but
// never delivers cannot keep the send looping.
// An actor: every operation runs on its own strand; other calls may run while it awaits an
// inner transport.
class FallbackTransport final : public ZunoTransport {
public:
    explicit FallbackTransport(std::vector<std::shared_ptr<ZunoTransport>> transports,
                               Executor executor = mainExecutor());

    // Always kcp, whichever transport is active.
    TransportKind kind() const noexcept override { return TransportKind::kcp; }
    Task<void> connect() override;
    Task<Bytes> send(ByteView payload) override;

    Task<std::optional<TransportKind>> activeKind();
    // Every kind a connect pass tried, in order; never cleared.
    Task<std::vector<TransportKind>> attempts();

private:
    // One pass over the list from its start, leaving out the indices in `skip`; records every
    // index whose connect failed into `failed` when given.
    Task<void> connectPass(const std::vector<bool>* skip, std::vector<bool>* failed);
    Task<Bytes> sendOnStrand(ByteView payload);

    const std::vector<std::shared_ptr<ZunoTransport>> transports_;
    Strand strand_;
    std::optional<TransportKind> activeKind_;
    std::vector<TransportKind> attempts_;
};

} // namespace zuno

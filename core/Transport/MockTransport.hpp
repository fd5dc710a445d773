#pragma once
#include <vector>

#include "core/Transport/ZunoTransport.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno {

// A stand-in link: echoes what it is sent while reachable, refuses connect and send otherwise.
// An actor: every operation runs on its own strand.
class MockTransport final : public ZunoTransport {
public:
    explicit MockTransport(TransportKind kind, bool reachable = true, Executor executor = mainExecutor());

    TransportKind kind() const noexcept override { return kind_; }
    Task<void> connect() override;
    Task<Bytes> send(ByteView payload) override;

    Task<void> setReachable(bool reachable);
    Task<bool> reachable();
    // Every payload a send accepted, oldest first.
    Task<std::vector<Bytes>> sentPayloads();

private:
    const TransportKind kind_;
    Strand strand_;
    bool reachable_;
    std::vector<Bytes> sentPayloads_;
};

} // namespace zuno

#pragma once
#include "core/Transport/TransportKind.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// The older stack's link, separate from the live client's frame and envelope transports.
// Callers await send() directly, so the payload view outlives the operation.
class ZunoTransport {
public:
    virtual ~ZunoTransport() = default;

    virtual TransportKind kind() const noexcept = 0;
    virtual Task<void> connect() = 0;
    virtual Task<Bytes> send(ByteView payload) = 0;
};

} // namespace zuno

#pragma once
#include "platform/async/AsyncStream.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// A message transport: one frame carries one envelope.
class FrameTransport {
public:
    virtual ~FrameTransport() = default;
    virtual Task<void> open() = 0;
    virtual Task<void> send(Bytes frame) = 0;
    virtual Task<void> close() = 0;
    virtual Task<AsyncStream<Bytes>> frames() = 0;
};

} // namespace zuno

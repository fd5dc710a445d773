#pragma once
#include <utility>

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
    // A send when more frames follow at once: the transport may hold the frame back until the next
    // send() or flush(), so a burst leaves together.
    virtual Task<void> sendMore(Bytes frame) { return send(std::move(frame)); }
    virtual void flush() {}
    virtual Task<void> close() = 0;
    virtual Task<AsyncStream<Bytes>> frames() = 0;
};

} // namespace zuno

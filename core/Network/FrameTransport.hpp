#pragma once
#include <functional>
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

    // Waits until the connection opened last is up; throws when it could not be made or has ended.
    // A transport without connections of its own is always up.
    virtual Task<void> connected() { co_return; }
    // Heard, on the transport's executor, when the live connection ends by itself (the peer closed
    // it, it failed, it stopped answering); an end brought about by open() or close() is not.
    virtual void setConnectionLostHandler(std::function<void()>) {}
};

} // namespace zuno

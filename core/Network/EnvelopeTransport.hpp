#pragma once
#include "core/Network/EnvelopeCodec.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {

// A one-shot request/response transport (HTTP POST of one envelope).
class EnvelopeTransport {
public:
    virtual ~EnvelopeTransport() = default;
    virtual Task<ResponseEnvelope> send(RequestEnvelope request) = 0;
};

} // namespace zuno

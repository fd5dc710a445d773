/*
 * Builds the complete frame first, then awaits the transport's single reply to it.
 */
#include "core/Network/BinlogClient.hpp"

#include "core/Binlog/BinlogCodec.hpp"

namespace zuno {

BinlogClient::BinlogClient(std::shared_ptr<ZunoTransport> transport) : transport_(std::move(transport)) {}

Bytes BinlogClient::frame(const BinlogRequest& request) {
    Bytes out;
    // The extra 20 bytes leave room for the two length prefixes, sparing a reallocation.
    out.reserve(request.route.size() + request.payload.size() + 20);
    BinlogCodec::appendString(out, request.route);
    BinlogCodec::appendBytes(out, request.payload);
    return out;
}

Task<Bytes> BinlogClient::call(BinlogRequest request) {
    // Held in the coroutine's own frame, so the bytes outlive the awaited send.
    const Bytes framed = frame(request);
    co_return co_await transport_->send(framed);
}

} // namespace zuno

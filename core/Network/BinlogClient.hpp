#pragma once
#include <memory>
#include <string>

#include "core/Transport/ZunoTransport.hpp"

namespace zuno {

struct BinlogRequest {
    std::string route;
    Bytes payload;

    bool operator==(const BinlogRequest&) const = default;
};

// The older stack's request client: frames a route and a payload as two length-prefixed fields
// and hands the frame to its transport in one send. No request id, action or envelope.
class BinlogClient {
public:
    explicit BinlogClient(std::shared_ptr<ZunoTransport> transport);

    // The transport's reply, unchanged; the transport's errors pass through.
    Task<Bytes> call(BinlogRequest request);

    static Bytes frame(const BinlogRequest& request);

private:
    std::shared_ptr<ZunoTransport> transport_;
};

} // namespace zuno

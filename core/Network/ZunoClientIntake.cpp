#include "core/Network/ZunoClient.hpp"

namespace zuno {

// The object-update intake arrives with the sync pipeline; until a client is built with a
// pipeline, the read loop never calls this.
Task<void> ZunoClient::applyObjectUpdateFrame(const Bytes&) {
    throw std::logic_error("object-update intake is not available in this build");
    co_return;
}

} // namespace zuno

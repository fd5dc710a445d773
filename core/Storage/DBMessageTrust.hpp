#pragma once
#include <cstdint>

namespace zuno {

// What this device knows of how one stored message reached it, from what it noted as the message
// came and as it sent its own.
struct DBMessageTrust {
    std::int64_t messageId = 0;
    // Its body did not open although this device held its conversation's key: the server could
    // have written it.
    bool unopened = false;
    // Its sealed body is one this device sealed.
    bool sealedHere = false;
    // The server acknowledged it to a send of this device.
    bool sentHere = false;
    // Another message carried its sealed body first: it is that message again.
    bool repeated = false;

    bool operator==(const DBMessageTrust&) const = default;
};

} // namespace zuno

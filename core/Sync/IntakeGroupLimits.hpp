#pragma once
#include <chrono>
#include <cstddef>

namespace zuno {

// Bounds of one group of queued object-update envelopes that the intake commits together: at
// most this many envelopes, and no envelope joins once the group has been open this long. A
// crash loses at most one uncommitted group, whose positions were not committed either.
struct IntakeGroupLimits {
    std::size_t maxEnvelopes = 256;
    std::chrono::steady_clock::duration maxOpen = std::chrono::milliseconds(50);
};

} // namespace zuno

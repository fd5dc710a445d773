#pragma once
#include <cstdint>
#include <optional>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// What this device noted of one message's body wherever it met it (a push, a history page, the
// answer to a send), so that another claim about the same id can be held against it.
struct DBBodyNotes {
    // The sealed body it was first met with, and the conversation it came in.
    std::optional<Bytes> seal;
    std::int64_t sealedIn = 0;
    // Its body did not open where a key was held.
    bool unopened = false;
    // It was kept out of its chat.
    bool keptOut = false;
    // A send of this device was acknowledged with its id: in which conversation, and a digest of
    // the body sent (empty for a note kept from before digests were noted).
    std::optional<std::int64_t> sentIn;
    Bytes sentDigest;

    bool operator==(const DBBodyNotes&) const = default;
};

} // namespace zuno

#pragma once
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// A message body as the client read it: opened with its conversation's key, or as it came.
struct OpenedBody {
    enum class Seal {
        // Sealed with the conversation's key; `bytes` is what it opened to.
        opened,
        // The client holds (or held) the conversation's key and the body does not open with it:
        // whatever it says, the server could have written it.
        notOpened,
        // No key for the conversation: nothing in it is sealed, and the body is as its sender wrote it.
        noKey,
    };
    Bytes bytes{};
    Seal seal = Seal::noKey;
    // The MessageSeal of the sealed box, when it opened.
    Bytes sealDigest{};

    bool operator==(const OpenedBody&) const = default;
};

} // namespace zuno

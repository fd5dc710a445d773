#pragma once
#include "core/Storage/DBMessage.hpp"
#include "core/Storage/DBMessageTrust.hpp"

namespace zuno {

// A pushed message as it arrived, opened and judged, before the user's database keeps it: the
// row the database will hold and what this device knows of its body. The chat may show it at
// once; the row read back after the write confirms it.
struct ArrivedMessage {
    DBMessage row;
    DBMessageTrust trust;

    bool operator==(const ArrivedMessage&) const = default;
};

} // namespace zuno

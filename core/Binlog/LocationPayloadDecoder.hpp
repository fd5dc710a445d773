#pragma once
#include <optional>

#include "core/Binlog/LocationPayload.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

struct LocationPayloadDecoder {
    LocationPayloadDecoder() = delete;

    // Kind 11 (low 32 bits of a varint), latitude and longitude as varints of degrees x 10^7,
    // then title and address strings. Bytes after the address are ignored. Never throws:
    // anything malformed gives none.
    static std::optional<LocationPayload> decode(ByteView payload);
};

} // namespace zuno

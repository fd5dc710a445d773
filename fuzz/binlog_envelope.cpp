// Object-update envelopes as pushed by the server: decode must either fail with BinlogError or
// give a value that survives encode and decode unchanged.
#include <cstddef>
#include <cstdint>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/ObjectUpdateEnvelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zuno::ByteView input(data, size);
    zuno::ObjectUpdateEnvelope envelope;
    try {
        envelope = zuno::ObjectUpdateEnvelope::decode(input);
    } catch (const zuno::BinlogError&) {
        return 0;
    }
    const zuno::Bytes encoded = envelope.encode();
    // Non-minimal varints may shrink, nothing may grow.
    if (encoded.size() > size) __builtin_trap();
    if (!(zuno::ObjectUpdateEnvelope::decode(encoded) == envelope)) __builtin_trap();
    return 0;
}

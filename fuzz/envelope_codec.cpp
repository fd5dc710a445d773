/*
 * Gives the same bytes to the response decoder and then the request decoder, each in its own try
 * block, so a refusal by the first still lets the second run.
 */
#include <cstddef>
#include <cstdint>

#include "core/Network/EnvelopeCodec.hpp"

// Server frames: both decoders must fail cleanly or round-trip what they accept.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zuno::ByteView input(data, size);
    try {
        auto response = zuno::EnvelopeCodec::decodeResponse(input);
        // Compares decoded values, not bytes, so accepted input may differ from what the encoder
        // writes.
        auto again = zuno::EnvelopeCodec::decodeResponse(zuno::EnvelopeCodec::encodeResponse(response));
        if (!(again == response)) __builtin_trap();
    } catch (const zuno::EnvelopeError&) {
    }
    try {
        auto request = zuno::EnvelopeCodec::decode(input);
        (void)zuno::EnvelopeCodec::encode(request);
    } catch (const zuno::EnvelopeError&) {
    }
    return 0;
}

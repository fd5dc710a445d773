// Media message payloads come from other clients: the head decoder never throws and never
// returns more entries than the input has bytes for.
#include <cstddef>
#include <cstdint>

#include "core/Messaging/MediaPayloadDecoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = zuno::MediaPayloadDecoder::decode(zuno::ByteView(data, size));
    if (!decoded) return 0;
    if (decoded->sizes.size() * 5 > size) __builtin_trap();
    // A photo of an album takes at least ten bytes of its own.
    if (decoded->albumItems.size() * 10 > size) __builtin_trap();
    for (const auto& s : decoded->sizes) {
        if (s.contentKey != decoded->wrappedKey) __builtin_trap();
    }
    if (decoded->kind != 3 && !decoded->albumItems.empty()) __builtin_trap();
    return 0;
}

// Location message bodies come from other users: the decoder must give none, never crash.
#include <cstddef>
#include <cstdint>

#include "core/Binlog/LocationPayloadDecoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = zuno::LocationPayloadDecoder::decode(zuno::ByteView(data, size));
    if (decoded && decoded->title.size() + decoded->address.size() > size * 3) __builtin_trap();
    return 0;
}

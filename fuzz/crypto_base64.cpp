// Strict Base64 decoding of outside text (server-supplied public keys).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/crypto/Base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = zuno::crypto::base64Decode(text);
    if (!decoded) return 0;
    if (decoded->size() > size / 4 * 3) __builtin_trap();
    // Encoding what was decoded and decoding again gives the same bytes.
    auto again = zuno::crypto::base64Decode(zuno::crypto::base64Encode(*decoded));
    if (!again || *again != *decoded) __builtin_trap();
    return 0;
}

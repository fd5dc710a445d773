// A package signature and publisher key as texts from outside: strict Base64, then Ed25519.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/MiniProgram/MiniPackageSignature.hpp"
#include "platform/crypto/Base64.hpp"

namespace {

// A real signature by a real key over "manifest", so mutated data is checked against it too.
constexpr std::string_view signedData = "manifest";
constexpr std::string_view knownKey = "3zWTAs8yiIEy7zIdQEif5T5O7TtVtMtNQvvsdZi4NtU=";
constexpr std::string_view knownSignature =
    "njplxG+H5Y27hDDnARt8J9bj9gq3OPAf5cZ1NWza2EMcw8UBr23lZ7Clhdc4y7KfxFnAy2A5eA99ezePmYorCw==";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Signature, key and signed bytes, separated by the first two line feeds.
    const auto a = text.find('\n');
    const auto b = a == std::string_view::npos ? a : text.find('\n', a + 1);
    if (b != std::string_view::npos) {
        const auto sig = text.substr(0, a), key = text.substr(a + 1, b - a - 1), rest = text.substr(b + 1);
        const zuno::ByteView bytes(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
        if (zuno::verifyMiniPackageSignature(bytes, sig, key)) {
            const auto k = zuno::crypto::base64Decode(key), s = zuno::crypto::base64Decode(sig);
            if (!k || !s || k->size() != 32 || s->size() != 64) __builtin_trap();
            if (zuno::crypto::base64Encode(*k) != key || zuno::crypto::base64Encode(*s) != sig) __builtin_trap();
        }
    }
    // The whole input as signed bytes under the known pair, and as the signature text.
    if (zuno::verifyMiniPackageSignature(zuno::ByteView(data, size), knownSignature, knownKey) && text != signedData)
        __builtin_trap();
    if (zuno::verifyMiniPackageSignature(zuno::ByteView(reinterpret_cast<const std::uint8_t*>(signedData.data()),
                                                        signedData.size()),
                                         text, knownKey) &&
        text != knownSignature)
        __builtin_trap();
    return 0;
}

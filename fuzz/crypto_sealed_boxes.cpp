// Sealed values and keys that arrive from peers and the server: AES-GCM message boxes, wrapped
// group keys, ChaCha20-Poly1305 blobs and raw X25519 public keys. None may open under a fixed key
// unless it was sealed with it, and no input may crash a decoder.
#include <cstddef>
#include <cstdint>

#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Crypto/E2ECryptoError.hpp"
#include "platform/crypto/CryptoError.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zuno;
    static const Bytes key(32, 0x5c);
    static const Bytes priv(32, 0x21);
    const ByteView input(data, size);
    try {
        (void)E2ECrypto::aesGCMDecrypt(input, key);
        __builtin_trap(); // a forgery opened
    } catch (const E2ECryptoError&) {
    }
    try {
        (void)E2ECrypto::eciesUnwrap(input, priv);
        __builtin_trap();
    } catch (const E2ECryptoError&) {
    }
    try {
        (void)ChaChaBlobCrypto::decrypt(input, key);
        __builtin_trap();
    } catch (const CryptoError&) {
    }
    if (size >= 32) {
        try {
            auto k = E2ECrypto::deriveDMSessionKey(priv, input.first(32));
            if (k.size() != 32) __builtin_trap();
        } catch (const E2ECryptoError&) {
        }
    }
    return 0;
}

#pragma once
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Seals a media file key for one X25519 public key: ephemeral key agreement, HKDF-SHA256 with the
// group-wrap label, AES-256-GCM. The 92-byte result is ephemeral public key (32) + combined box
// (60), the same layout as the group-key wrap, so either side opens what the other sealed.
class MediaEnvelopeCrypto {
public:
    static constexpr std::size_t sealedKeySize = 92;

    // A key or public key that is not 32 bytes throws MediaFileError(fileWriteUnknown); a public
    // key the platform refuses throws its CryptoError.
    static Bytes wrapKey(ByteView fileKey, ByteView recipientPublicKey);
    // Throws E2ECryptoError (invalidWrappedKeySize, invalidKeySize, keyAgreementFailed,
    // decryptionFailed).
    static Bytes unwrapKey(ByteView sealedKey, ByteView myPrivateKey);
};

} // namespace zuno

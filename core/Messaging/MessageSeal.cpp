/*
 * Hashes the nonce and then the body in one run, giving the digest of the two joined.
 */
#include "core/Messaging/MessageSeal.hpp"

#include "platform/crypto/Sha256.hpp"

namespace zuno {

Bytes MessageSeal::of(ByteView nonce, ByteView body) {
    crypto::Sha256Hasher hasher;
    hasher.update(nonce);
    hasher.update(body);
    const auto digest = hasher.finish();
    return Bytes(digest.begin(), digest.end());
}

} // namespace zuno

#pragma once
#include <cstdint>
#include <string>

#include "platform/async/Asio.hpp"
#include "platform/crypto/Argon2id.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

struct IdentityKeyPair {
    Bytes priv;
    Bytes pub;
    bool operator==(const IdentityKeyPair&) const = default;
};

// The end-to-end key chain: passphrase seed, seed check, X25519 identity, direct-message keys,
// AES-256-GCM sealing and group-key wrapping. Stateless; every function may run on any thread.
// Failures throw E2ECryptoError (or, where noted, the platform's CryptoError).
class E2ECrypto {
public:
    static constexpr std::size_t keySize = 32;
    static constexpr std::size_t seedCheckSize = 8;
    static constexpr std::size_t wrappedKeySize = 92;
    static constexpr std::size_t minimumCombinedSize = 28;

    // HKDF salts; every client must use the same.
    static constexpr const char* seedCheckLabel = "palm-uncork";
    static constexpr const char* identityKeyLabel = "morvidan-k73064-plowsend";
    static constexpr const char* directMessageLabel = "morvidan-qs-r4";
    static constexpr const char* groupWrapLabel = "morvidan-flock-seal-r4";

    // Argon2id t=3, m=128 MiB, p=4 over the passphrase's UTF-8 bytes, salted with the user id as
    // 8 little-endian bytes. Runs on the background pool; the caller resumes on its executor.
    // The hash finishes even if the caller goes away. `params` exists for tests of the failure path.
    static Task<Bytes> deriveSeed(std::string passphrase, std::int64_t userID,
                                  crypto::Argon2idParams params = crypto::Argon2idParams{});

    static Bytes seedCheck(ByteView seed);
    static IdentityKeyPair deriveIdentityKeyPair(ByteView seed);
    static Bytes deriveDMSessionKey(ByteView myPriv, ByteView peerPub);

    static Bytes aesGCMEncrypt(ByteView plaintext, ByteView key);
    static Bytes aesGCMDecrypt(ByteView combined, ByteView key);

    static Bytes eciesWrap(ByteView groupKey, ByteView memberPub);
    static Bytes eciesUnwrap(ByteView wrapped, ByteView myPriv);
};

} // namespace zuno

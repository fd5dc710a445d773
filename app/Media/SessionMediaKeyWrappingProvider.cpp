/*
 * Hands out the public keys that media keys are wrapped to. The owner key is derived on the device
 * from the stored private key, while the moment and processor keys go through one shared server
 * request. An empty result means there is no key to offer for that case; a failed decode is thrown
 * instead.
 */
#include "app/Media/SessionMediaKeyWrappingProvider.hpp"

#include <utility>

#include "app/Security/IdentityKeychain.hpp"
#include "core/Media/MediaCryptoService.hpp"
#include "core/Network/Api/MediaRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/net/URLError.hpp"

namespace zuno {

SessionMediaKeyWrappingProvider::SessionMediaKeyWrappingProvider(std::shared_ptr<ZunoClient> client, std::int64_t currentUserID)
    : client_(std::move(client)), currentUserID_(currentUserID) {}

Task<std::optional<MediaWrappingPublicKey>> SessionMediaKeyWrappingProvider::ownerWrappingPublicKey(std::int32_t, std::int32_t) {
    // User ids start at 1, so zero or a negative id gives no key and the keychain is not read.
    if (currentUserID_ < 1) co_return std::nullopt;
    const std::optional<Bytes> privateKey = IdentityKeychain::loadPrivateKey(currentUserID_);
    // The length is checked before the derivation, so a stored key of another size counts as
    // absent.
    if (!privateKey || privateKey->size() != crypto::x25519KeySize) co_return std::nullopt;
    co_return MediaWrappingPublicKey{"identity:" + std::to_string(currentUserID_), crypto::x25519PublicKey(*privateKey)};
}

Task<std::optional<MediaWrappingPublicKey>> SessionMediaKeyWrappingProvider::momentWrappingPublicKey(std::int32_t, std::int32_t) {
    std::string name = "moment";
    co_return co_await fetchKey(std::move(name));
}

Task<std::optional<MediaWrappingPublicKey>> SessionMediaKeyWrappingProvider::processorWrappingPublicKey(std::int32_t fileType,
                                                                                                       std::int32_t scope) {
    // The server is asked only for a file type and scope that need a processor envelope.
    if (!MediaCryptoService::requiresProcessorEnvelope(fileType, scope)) co_return std::nullopt;
    std::string name = "processor";
    co_return co_await fetchKey(std::move(name));
}

Task<MediaWrappingPublicKey> SessionMediaKeyWrappingProvider::fetchKey(std::string name) {
    const MediaWrappingKeyResult reply = co_await client_->mediaWrappingKey(std::move(name));
    std::optional<Bytes> publicKey = crypto::base64Decode(reply.publicKey);
    // Throwing keeps a bad reply apart from the empty result, which means no key applies.
    if (!publicKey) throw URLError(URLError::Code::cannotDecodeContentData);
    co_return MediaWrappingPublicKey{reply.keyID, std::move(*publicKey)};
}

} // namespace zuno

/*
 * Fetches a media file's header, obtains the file key from it and decrypts the body on the
 * background pool. A plain access key is tried first; without one, the sealed key is unwrapped
 * with the private key. Envelope data that fits neither form ends in fileReadCorruptFile.
 */
#include "core/Media/MediaEncryptedBodyDecryptor.hpp"

#include <utility>

#include "core/Media/MediaCryptoServiceError.hpp"
#include "core/Media/MediaFileError.hpp"
#include "core/Messaging/MediaBodyCrypto.hpp"
#include "core/Messaging/MediaEnvelopeCrypto.hpp"
#include "platform/async/Background.hpp"
#include "platform/crypto/Base64.hpp"

namespace zuno {

namespace {
[[noreturn]] void corrupt() { throw MediaFileError(MediaFileError::Code::fileReadCorruptFile); }
} // namespace

MediaEncryptedBodyDecryptor::MediaEncryptedBodyDecryptor(std::shared_ptr<MediaHeaderProviding> headers,
                                                         PrivateKeyProvider privateKeyProvider)
    : headers_(std::move(headers)), privateKeyProvider_(std::move(privateKeyProvider)) {}

// Absent and malformed differ: none lets decrypt go on to the wrapper, while a key that is present
// but is not valid Base64 or has the wrong length throws, so it never falls through.
std::optional<Bytes> MediaEncryptedBodyDecryptor::momentAccessKey(ByteView envelope) {
    const std::optional<MomentEnvelopeV1> moment = MomentEnvelopeV1::decode(envelope);
    if (!moment || !moment->accessKey) return std::nullopt;
    std::optional<Bytes> key = crypto::base64Decode(*moment->accessKey);
    if (!key || key->size() != MediaBodyCrypto::fileKeySize) corrupt();
    return key;
}

// The same bytes are tried as an owner header first, then as a moment envelope, since nothing
// passed in says which kind they are.
SealedMediaKeyWrapperV1 MediaEncryptedBodyDecryptor::mediaKeyWrapper(ByteView envelope) {
    if (std::optional<OwnerMediaHeaderV1> owner = OwnerMediaHeaderV1::decode(envelope)) return std::move(owner->ownerWrapper);
    std::optional<MomentEnvelopeV1> moment = MomentEnvelopeV1::decode(envelope);
    if (!moment || !moment->momentWrapper) corrupt();
    return std::move(*moment->momentWrapper);
}

Task<Bytes> MediaEncryptedBodyDecryptor::decrypt(Bytes data, std::int64_t mediaFileID, std::int64_t momentID) {
    const MediaHeaderResult header = co_await headers_->mediaHeader(mediaFileID, momentID);
    // The body is ours: it is opened in its own buffer rather than copied into a second one.
    co_return co_await runInBackground([this, &data, &header]() -> Bytes {
        // The references captured here stay valid because decrypt's frame is suspended until the
        // background work ends.
        if (std::optional<Bytes> accessKey = momentAccessKey(header.encryptedEnvelope))
            return MediaBodyCrypto::decryptBodyInPlace(std::move(data), *accessKey);

        const SealedMediaKeyWrapperV1 wrapper = mediaKeyWrapper(header.encryptedEnvelope);
        const std::optional<Bytes> sealedKey = crypto::base64Decode(wrapper.sealedKey);
        if (!sealedKey) throw MediaCryptoServiceError(MediaCryptoServiceError::Case::missingPrivateUnwrapKey);
        // Asked for only when a wrapper must be opened, and on the background thread; an unset
        // provider counts as no key.
        const std::optional<Bytes> privateKey = privateKeyProvider_ ? privateKeyProvider_() : std::nullopt;
        if (!privateKey) throw MediaCryptoServiceError(MediaCryptoServiceError::Case::missingPrivateUnwrapKey);
        const Bytes fileKey = MediaEnvelopeCrypto::unwrapKey(*sealedKey, *privateKey);
        return MediaBodyCrypto::decryptBodyInPlace(std::move(data), fileKey);
    });
}

} // namespace zuno

/*
 * Prepares a media file for upload and hashes files, with the file work done on the background
 * pool. prepareForUpload encrypts the body into a temporary file under a new random file key, then
 * wraps that one key separately for the owner, the moment and, for some codes, the processor. Each
 * wrapped copy goes into its own header or envelope, so each holder opens the same body with a
 * different private key. A guard deletes the temporary body unless the whole preparation succeeds;
 * removeLeftoverBodies clears what earlier runs left in the directory.
 */
#include "core/Media/MediaCryptoService.hpp"

#include <cstdio>
#include <utility>

#include "core/Media/MediaCryptoServiceError.hpp"
#include "core/Media/MediaFileError.hpp"
#include "core/Media/MediaFileHandle.hpp"
#include "core/Media/TemporaryFileGuard.hpp"
#include "core/Messaging/MediaBodyCrypto.hpp"
#include "core/Messaging/MediaEnvelopeCrypto.hpp"
#include "core/Messaging/MediaEnvelopeRecords.hpp"
#include "platform/async/Background.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

namespace {

// A failing random source is reported here as a file write error, not as CryptoError.
Bytes randomNoncePrefix() {
    try {
        return crypto::randomBytes(MediaBodyCrypto::noncePrefixSize);
    } catch (const CryptoError&) {
        throw MediaFileError(MediaFileError::Code::fileWriteUnknown);
    }
}

std::string randomUUIDString() {
    Bytes b = crypto::randomBytes(16);
    // Sets the version and variant bits of a random (version 4) UUID: a byte 6 of FF becomes 4F,
    // and a byte 8 of FF becomes BF.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 hyphens and the closing zero.
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

// The source's extension when it is short and plain, so a picked file's name cannot shape the
// temporary path; else the generic one.
std::string bodyFileExtension(const std::filesystem::path& source) {
    const std::string ext = source.extension().string();
    // The size includes the dot, so extensions of 1 to 8 characters pass: photo.jpg gives jpg.enc,
    // while a name without an extension gives media.enc.
    if (ext.size() < 2 || ext.size() > 9) return "media.enc";
    for (std::size_t i = 1; i < ext.size(); ++i) {
        const char c = ext[i];
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!plain) return "media.enc";
    }
    return ext.substr(1) + ".enc";
}

SealedMediaKeyWrapperV1 makeSealedKeyWrapper(ByteView keyData, const MediaWrappingPublicKey& wrappingKey) {
    SealedMediaKeyWrapperV1 w;
    // The key id travels with the sealed key to show which wrapping key it was sealed to.
    w.keyID = wrappingKey.keyID;
    w.sealedKey = crypto::base64Encode(MediaEnvelopeCrypto::wrapKey(keyData, wrappingKey.publicKey));
    return w;
}

Bytes makeMomentEnvelope(ByteView fileKeyData, ByteView bodyNonce, const MediaWrappingPublicKey& wrappingKey) {
    MomentEnvelopeV1 e;
    e.momentWrapper = makeSealedKeyWrapper(fileKeyData, wrappingKey);
    // The nonce prefix is repeated here, although the header has it too, so this envelope carries
    // both the wrapped key and the nonce for the body. The processor envelope is given the wrapped
    // key alone.
    e.bodyNonce = crypto::base64Encode(bodyNonce);
    e.purpose = "moment-media-access";
    return e.encode();
}

Bytes makeProcessorEnvelope(ByteView fileKeyData, const MediaWrappingPublicKey& wrappingKey) {
    ProcessorEnvelopeV1 e;
    e.processorWrapper = makeSealedKeyWrapper(fileKeyData, wrappingKey);
    return e.encode();
}

} // namespace

MediaCryptoService::MediaCryptoService(std::shared_ptr<MediaKeyWrappingProviding> wrappingKeys,
                                       std::filesystem::path tempDirectory)
    : wrappingKeys_(std::move(wrappingKeys)),
      tempDirectory_(tempDirectory.empty() ? defaultTemporaryDirectory() : std::move(tempDirectory)) {}

std::filesystem::path MediaCryptoService::defaultTemporaryDirectory() {
    auto directory = paths::cacheRoot() / "tmp" / "media-upload";
    paths::ensurePrivateDirectory(directory);
    return directory;
}

// Deletes the entries directly inside the directory that are not directories themselves, whatever
// their names, and counts them. It must not run while an upload is being prepared in the same
// directory, since it would take that body as well.
std::size_t MediaCryptoService::removeLeftoverBodies(std::filesystem::path directory) {
    if (directory.empty()) directory = defaultTemporaryDirectory();
    std::error_code ec;
    std::size_t removed = 0;
    // A directory that cannot be opened sets ec and ends the loop at once with a count of 0. After
    // a failed status or remove, increment sets ec anew, so one stubborn file does not stop the
    // sweep.
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        // Looks at the entry itself and not at a link's target, so a link to a directory is
        // removed as a link and its target stays.
        const auto type = it->symlink_status(ec).type();
        if (ec || type == std::filesystem::file_type::directory) continue;
        if (std::filesystem::remove(it->path(), ec)) ++removed;
    }
    return removed;
}

Task<std::string> MediaCryptoService::sha256(std::filesystem::path url) {
    // Captures by reference only: the frame outlives the await, and GCC 12 mishandles
    // non-trivial captures of a lambda temporary inside co_await.
    co_return co_await runInBackground([&url] {
        MediaFileReader reader(url);
        crypto::Sha256Hasher hasher;
        Bytes buffer(MediaBodyCrypto::chunkSize);
        for (;;) {
            // One buffer is reused, so memory does not grow with the file. A read may fill part of
            // it, hence the view of n bytes below; an empty file stops at once and gives the hash
            // of no bytes.
            const std::size_t n = reader.read(buffer);
            if (n == 0) break;
            hasher.update(ByteView(buffer.data(), n));
        }
        const crypto::Sha256Digest digest = hasher.finish();
        return toHex(digest);
    });
}

Task<PreparedMediaUpload> MediaCryptoService::prepareForUpload(std::filesystem::path url, std::int32_t fileType,
                                                               std::int32_t scope) {
    // Key and nonce prefix are drawn anew for each call, so preparing the same file twice gives
    // unrelated bodies and no prefix is tied to a reused key.
    const Bytes fileKey = crypto::randomBytes(MediaBodyCrypto::fileKeySize);
    const Bytes noncePrefix = randomNoncePrefix();
    std::filesystem::path bodyURL = tempDirectory_ / (randomUUIDString() + "." + bodyFileExtension(url));

    // A failure from here on leaves no body file behind, not even a partly written one.
    TemporaryFileGuard unfinishedBody(bodyURL);
    // Must finish before the result is built, which names this file as ready. The wrapping keys
    // are asked for afterwards, so a missing one is noticed with the body already written, and the
    // guard then removes it.
    co_await runInBackground([&url, &bodyURL, &fileKey, &noncePrefix] {
        MediaBodyCrypto::encryptBodyChunked(url, bodyURL, fileKey, noncePrefix);
    });

    // Having no provider counts as having no owner key.
    if (!wrappingKeys_) throw MediaCryptoServiceError(MediaCryptoServiceError::Case::missingOwnerWrappingKey);
    const std::optional<MediaWrappingPublicKey> ownerKey = co_await wrappingKeys_->ownerWrappingPublicKey(fileType, scope);
    if (!ownerKey) throw MediaCryptoServiceError(MediaCryptoServiceError::Case::missingOwnerWrappingKey);

    EncryptedMediaHeaderV1 header;
    header.bodyNonce = crypto::base64Encode(noncePrefix);
    header.ownerWrapper = makeSealedKeyWrapper(fileKey, *ownerKey);

    PreparedMediaUpload prepared;
    // bodyURL is moved from here; later steps must take the path from prepared.
    prepared.encryptedBodyURL = std::move(bodyURL);
    prepared.encryptedHeader = header.encode();
    prepared.headerVersion = 1;

    const std::optional<MediaWrappingPublicKey> momentKey = co_await wrappingKeys_->momentWrappingPublicKey(fileType, scope);
    // Unlike the processor key, a moment key is required for every file type and scope.
    if (!momentKey) throw MediaCryptoServiceError(MediaCryptoServiceError::Case::missingMomentWrappingKey);
    prepared.momentEnvelope = makeMomentEnvelope(fileKey, noncePrefix, *momentKey);

    if (requiresProcessorEnvelope(fileType, scope)) {
        const std::optional<MediaWrappingPublicKey> processorKey =
            co_await wrappingKeys_->processorWrappingPublicKey(fileType, scope);
        if (!processorKey) throw MediaCryptoServiceError(MediaCryptoServiceError::Case::missingProcessorWrappingKey);
        prepared.processorEnvelope = makeProcessorEnvelope(fileKey, *processorKey);
    }
    // Must stay after the last look-up and wrapping, because a throw before it relies on the guard
    // to delete the body. From here on the file belongs to the caller.
    unfinishedBody.release();
    co_return prepared;
}

} // namespace zuno

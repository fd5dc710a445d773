#include "core/Messaging/MediaBodyCrypto.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "core/Media/MediaFileError.hpp"
#include "core/Media/MediaFileHandle.hpp"
#include "platform/crypto/Aead.hpp"
#include "platform/crypto/CryptoError.hpp"

namespace zuno {

namespace {

using crypto::AeadAlgorithm;

constexpr std::size_t nonceSize = crypto::aeadNonceSize;
constexpr std::size_t maxRecordLength = MediaBodyCrypto::chunkSize + MediaBodyCrypto::recordOverhead;

void putBigEndian32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t getBigEndian32(const std::uint8_t* in) {
    return (static_cast<std::uint32_t>(in[0]) << 24) | (static_cast<std::uint32_t>(in[1]) << 16) |
           (static_cast<std::uint32_t>(in[2]) << 8) | static_cast<std::uint32_t>(in[3]);
}

[[noreturn]] void corrupt() { throw MediaFileError(MediaFileError::Code::fileReadCorruptFile); }

bool hasMagic(ByteView body) {
    const auto m = MediaBodyCrypto::magic;
    return body.size() >= m.size() && std::memcmp(body.data(), m.data(), m.size()) == 0;
}

} // namespace

void MediaBodyCrypto::encryptBodyChunked(const std::filesystem::path& sourceURL,
                                         const std::filesystem::path& destinationURL, ByteView fileKey,
                                         ByteView noncePrefix) {
    if (fileKey.size() != fileKeySize) throw CryptoError(CryptoError::Code::invalidKeySize);
    if (noncePrefix.size() != noncePrefixSize) throw CryptoError(CryptoError::Code::invalidNonceSize);

    MediaFileReader source(sourceURL);
    MediaFileWriter destination(destinationURL);
    destination.write(ByteView(reinterpret_cast<const std::uint8_t*>(magic.data()), magic.size()));

    Bytes chunk(chunkSize);
    // One record buffer reused for every chunk: length, nonce, ciphertext, tag.
    Bytes record;
    record.reserve(4 + maxRecordLength);
    std::array<std::uint8_t, nonceSize> nonce{};
    std::copy(noncePrefix.begin(), noncePrefix.end(), nonce.begin());

    std::uint64_t index = 0;
    for (;;) {
        const std::size_t n = source.read(chunk);
        if (n == 0) break;
        // The index is 32 bits on the wire; a source past 4 PiB cannot be written.
        if (index > std::numeric_limits<std::uint32_t>::max())
            throw MediaFileError(MediaFileError::Code::fileWriteUnknown);
        putBigEndian32(nonce.data() + noncePrefixSize, static_cast<std::uint32_t>(index));
        record.resize(4);
        record.insert(record.end(), nonce.begin(), nonce.end());
        crypto::aeadSealAppend(AeadAlgorithm::aes256Gcm, fileKey, nonce, ByteView(chunk.data(), n), {}, record);
        putBigEndian32(record.data(), static_cast<std::uint32_t>(record.size() - 4));
        destination.write(record);
        ++index;
    }
}

Bytes MediaBodyCrypto::decryptBody(ByteView body, ByteView fileKey, std::optional<std::uint64_t> expectedPlaintextSize) {
    if (fileKey.size() != fileKeySize) throw CryptoError(CryptoError::Code::invalidKeySize);

    if (!hasMagic(body)) {
        Bytes plain = crypto::aeadOpenCombined(AeadAlgorithm::aes256Gcm, fileKey, body);
        if (expectedPlaintextSize && plain.size() != *expectedPlaintextSize) corrupt();
        return plain;
    }

    Bytes out;
    // The plaintext is never longer than the body, so this bounds the reservation by real bytes.
    out.reserve(std::min<std::uint64_t>(body.size(), expectedPlaintextSize.value_or(body.size())));

    std::size_t offset = magic.size();
    std::uint64_t index = 0;
    bool previousWasShort = false;
    ByteView prefix;
    while (offset < body.size()) {
        if (body.size() - offset < 4) corrupt();
        const std::size_t length = getBigEndian32(body.data() + offset);
        if (length > body.size() - offset - 4) corrupt();
        if (length < recordOverhead) throw CryptoError(CryptoError::Code::authenticationFailure);
        // Only the last record may be short, none is longer than a full chunk, and none is empty.
        if (previousWasShort || length > maxRecordLength || length == recordOverhead) corrupt();
        if (index > std::numeric_limits<std::uint32_t>::max()) corrupt();

        const ByteView box = body.subspan(offset + 4, length);
        const ByteView nonce = box.first(nonceSize);
        if (index == 0) prefix = nonce.first(noncePrefixSize);
        if (!std::equal(prefix.begin(), prefix.end(), nonce.begin()) ||
            getBigEndian32(nonce.data() + noncePrefixSize) != static_cast<std::uint32_t>(index))
            corrupt();

        crypto::aeadOpenAppend(AeadAlgorithm::aes256Gcm, fileKey, nonce, box.subspan(nonceSize), {}, out);
        previousWasShort = length < maxRecordLength;
        offset += 4 + length;
        ++index;
    }
    if (expectedPlaintextSize && out.size() != *expectedPlaintextSize) corrupt();
    return out;
}

} // namespace zuno

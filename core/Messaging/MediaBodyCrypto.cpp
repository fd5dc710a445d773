#include "core/Messaging/MediaBodyCrypto.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <openssl/crypto.h>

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
    crypto::AeadStream aead(AeadAlgorithm::aes256Gcm, fileKey);

    // One buffer for the whole file: the magic, then a record (length, nonce, ciphertext, tag)
    // whose chunk is read straight into the ciphertext slot and sealed in place. The magic
    // goes out with the first record, so every record is one read and one write.
    constexpr std::size_t headerSize = 4 + nonceSize;
    // The chunk slot starts on a cache line, which the kernel copy and the cipher prefer.
    constexpr std::size_t align = 64;
    Bytes buffer(align + magic.size() + headerSize + chunkSize + crypto::aeadTagSize);
    const auto base = reinterpret_cast<std::uintptr_t>(buffer.data()) + magic.size() + headerSize;
    std::uint8_t* const text = buffer.data() + (align - base % align) % align + magic.size() + headerSize;
    std::uint8_t* const record = text - headerSize;
    std::uint8_t* const nonce = record + 4;
    std::uint8_t* const start = record - magic.size();
    std::copy(magic.begin(), magic.end(), start);
    std::copy(noncePrefix.begin(), noncePrefix.end(), nonce);

    std::uint64_t index = 0;
    for (;;) {
        const std::size_t n = source.read(std::span<std::uint8_t>(text, chunkSize));
        if (n == 0) break;
        // The index is 32 bits on the wire; a source past 4 PiB cannot be written.
        if (index > std::numeric_limits<std::uint32_t>::max())
            throw MediaFileError(MediaFileError::Code::fileWriteUnknown);
        putBigEndian32(nonce + noncePrefixSize, static_cast<std::uint32_t>(index));
        aead.seal(ByteView(nonce, nonceSize), ByteView(text, n), std::span<std::uint8_t>(text, n + crypto::aeadTagSize));
        putBigEndian32(record, static_cast<std::uint32_t>(nonceSize + n + crypto::aeadTagSize));
        const std::uint8_t* from = index == 0 ? start : record;
        destination.write(ByteView(from, static_cast<std::size_t>(text + n + crypto::aeadTagSize - from)));
        ++index;
    }
    if (index == 0) destination.write(ByteView(start, magic.size()));
}

namespace {

// Walks the records of a chunked body in order, enforcing the framing rules, and hands each
// record's nonce and sealed bytes (ciphertext + tag) to `open`.
template <typename Open>
void forEachRecord(ByteView body, Open&& open) {
    using MBC = MediaBodyCrypto;
    std::size_t offset = MBC::magic.size();
    std::uint64_t index = 0;
    bool previousWasShort = false;
    std::uint8_t prefix[MBC::noncePrefixSize];
    while (offset < body.size()) {
        if (body.size() - offset < 4) corrupt();
        const std::size_t length = getBigEndian32(body.data() + offset);
        if (length > body.size() - offset - 4) corrupt();
        if (length < MBC::recordOverhead) throw CryptoError(CryptoError::Code::authenticationFailure);
        // Only the last record may be short, none is longer than a full chunk, and none is empty.
        if (previousWasShort || length > maxRecordLength || length == MBC::recordOverhead) corrupt();
        if (index > std::numeric_limits<std::uint32_t>::max()) corrupt();

        const std::uint8_t* nonce = body.data() + offset + 4;
        if (index == 0) std::copy_n(nonce, MBC::noncePrefixSize, prefix);
        if (!std::equal(prefix, prefix + MBC::noncePrefixSize, nonce) ||
            getBigEndian32(nonce + MBC::noncePrefixSize) != static_cast<std::uint32_t>(index))
            corrupt();

        open(ByteView(nonce, nonceSize), ByteView(nonce + nonceSize, length - nonceSize));
        previousWasShort = length < maxRecordLength;
        offset += 4 + length;
        ++index;
    }
}

} // namespace

Bytes MediaBodyCrypto::decryptBody(ByteView body, ByteView fileKey, std::optional<std::uint64_t> expectedPlaintextSize) {
    if (fileKey.size() != fileKeySize) throw CryptoError(CryptoError::Code::invalidKeySize);

    if (!hasMagic(body)) {
        Bytes plain = crypto::aeadOpenCombined(AeadAlgorithm::aes256Gcm, fileKey, body);
        if (expectedPlaintextSize && plain.size() != *expectedPlaintextSize) corrupt();
        return plain;
    }

    crypto::AeadStream aead(AeadAlgorithm::aes256Gcm, fileKey);
    Bytes out;
    // The plaintext is never longer than the body, so this bounds the reservation by real bytes.
    out.reserve(std::min<std::uint64_t>(body.size(), expectedPlaintextSize.value_or(body.size())));
    forEachRecord(body, [&](ByteView nonce, ByteView sealed) {
        const std::size_t n = sealed.size() - crypto::aeadTagSize;
        const std::size_t at = out.size();
        out.resize(at + n);
        try {
            aead.open(nonce, sealed, std::span<std::uint8_t>(out.data() + at, n));
        } catch (...) {
            out.resize(at);
            throw;
        }
    });
    if (expectedPlaintextSize && out.size() != *expectedPlaintextSize) corrupt();
    return out;
}

Bytes MediaBodyCrypto::decryptBodyInPlace(Bytes&& body, ByteView fileKey,
                                          std::optional<std::uint64_t> expectedPlaintextSize) {
    if (fileKey.size() != fileKeySize) throw CryptoError(CryptoError::Code::invalidKeySize);
    Bytes plain = std::move(body);
    // Every plaintext byte lands at or before the ciphertext byte it came from, so each piece is
    // opened where it lies and then moved down behind the plaintext before it.
    std::size_t written = 0;
    try {
        crypto::AeadStream aead(AeadAlgorithm::aes256Gcm, fileKey);
        if (!hasMagic(plain)) {
            if (plain.size() < nonceSize + crypto::aeadTagSize) throw CryptoError(CryptoError::Code::authenticationFailure);
            std::uint8_t* text = plain.data() + nonceSize;
            const std::size_t n = plain.size() - nonceSize - crypto::aeadTagSize;
            aead.open(ByteView(plain.data(), nonceSize), ByteView(text, n + crypto::aeadTagSize), std::span<std::uint8_t>(text, n));
            std::memmove(plain.data(), text, n);
            written = n;
        } else {
            forEachRecord(plain, [&](ByteView nonce, ByteView sealed) {
                const std::size_t n = sealed.size() - crypto::aeadTagSize;
                auto* text = const_cast<std::uint8_t*>(sealed.data());
                aead.open(nonce, sealed, std::span<std::uint8_t>(text, n));
                std::memmove(plain.data() + written, text, n);
                written += n;
            });
        }
    } catch (...) {
        // Nothing decrypted stays behind in the freed buffer.
        OPENSSL_cleanse(plain.data(), written);
        throw;
    }
    plain.resize(written);
    if (expectedPlaintextSize && written != *expectedPlaintextSize) {
        OPENSSL_cleanse(plain.data(), written);
        corrupt();
    }
    return plain;
}

} // namespace zuno

#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// The chunked encrypted media body: "ZURK1", then one record per 1 MiB of plaintext, each a
// 4-byte big-endian length and an AES-256-GCM combined box whose nonce is the file's 8-byte
// prefix followed by the big-endian chunk index.
class MediaBodyCrypto {
public:
    static constexpr std::string_view magic = "ZURK1";
    static constexpr std::size_t chunkSize = 1048576;
    static constexpr std::size_t noncePrefixSize = 8;
    static constexpr std::size_t recordOverhead = 28; // nonce + tag
    static constexpr std::size_t fileKeySize = 32;

    // Streams the source into a new body file (mode 0600), one chunk in memory at a time.
    // File failures throw MediaFileError; a key that is not 32 bytes or a prefix that is not
    // 8 bytes throws CryptoError before any file is touched.
    static void encryptBodyChunked(const std::filesystem::path& sourceURL,
                                   const std::filesystem::path& destinationURL, ByteView fileKey,
                                   ByteView noncePrefix);

    // Reads a whole body back. A chunked body must have its records in order (nonce = the first
    // record's prefix + index), every record but the last a full chunk, and, when
    // `expectedPlaintextSize` is given, exactly that much plaintext; anything else, and a length
    // field that runs past the end, is MediaFileError(fileReadCorruptFile). A record that does not
    // authenticate throws CryptoError(authenticationFailure). A body without the magic is read as
    // one combined box.
    static Bytes decryptBody(ByteView body, ByteView fileKey,
                             std::optional<std::uint64_t> expectedPlaintextSize = std::nullopt);

    // The same as decryptBody, for a body the caller hands over: the plaintext is written into
    // the body's own buffer, so no second buffer of the body's size is allocated.
    static Bytes decryptBodyInPlace(Bytes&& body, ByteView fileKey,
                                    std::optional<std::uint64_t> expectedPlaintextSize = std::nullopt);
};

} // namespace zuno

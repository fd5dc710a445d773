#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "core/Media/MediaDownloadDecrypting.hpp"
#include "core/Media/MediaHeaderProviding.hpp"
#include "core/Messaging/MediaEnvelopeRecords.hpp"

namespace zuno {

// Opens a downloaded body with the key its server-side header or envelope carries: a plain
// moment access key if present, else the owner or moment wrapper opened with the own identity
// private key. One header call per body; nothing is cached.
class MediaEncryptedBodyDecryptor : public MediaDownloadDecrypting {
public:
    // Must be safe to call from any thread; none when the key is not available.
    using PrivateKeyProvider = std::function<std::optional<Bytes>()>;

    MediaEncryptedBodyDecryptor(std::shared_ptr<MediaHeaderProviding> headers, PrivateKeyProvider privateKeyProvider);

    Task<Bytes> decrypt(Bytes data, std::int64_t mediaFileID, std::int64_t momentID) override;

    // Exposed for tests and fuzzing: a decodable envelope's plain access key (32 bytes), none when
    // the text is no moment envelope or has none; a malformed key throws fileReadCorruptFile.
    static std::optional<Bytes> momentAccessKey(ByteView envelope);
    // The owner wrapper of a header, else the moment wrapper of an envelope; else fileReadCorruptFile.
    static SealedMediaKeyWrapperV1 mediaKeyWrapper(ByteView envelope);

private:
    std::shared_ptr<MediaHeaderProviding> headers_;
    PrivateKeyProvider privateKeyProvider_;
};

} // namespace zuno

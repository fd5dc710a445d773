#pragma once
#include <cstdint>
#include <memory>

#include "core/Media/MediaDownloadDecrypting.hpp"
#include "core/Media/MediaEncryptedBodyDecryptor.hpp"
#include "core/Media/MediaHeaderProviding.hpp"

namespace zuno {

// The session's decrypting step for downloaded media: the server's header source plus the
// identity private key of one user, read from the keychain at each use (a key unlocked later
// is picked up, a deleted one is missed). Holds no key, header or result of its own.
class SessionMediaEncryptedBodyDecryptor : public MediaDownloadDecrypting {
public:
    SessionMediaEncryptedBodyDecryptor(std::shared_ptr<MediaHeaderProviding> headers, std::int64_t currentUserID);

    Task<Bytes> decrypt(Bytes data, std::int64_t mediaFileID, std::int64_t momentID) override;

private:
    MediaEncryptedBodyDecryptor core_;
};

} // namespace zuno

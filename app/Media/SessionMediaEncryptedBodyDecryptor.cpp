/*
 * Joins the general media decryptor to one user's keychain entry. The user's number is captured by
 * value at construction, so another user needs another instance; decrypt() hands its arguments
 * straight on.
 */
#include "app/Media/SessionMediaEncryptedBodyDecryptor.hpp"

#include <utility>

#include "app/Security/IdentityKeychain.hpp"

namespace zuno {

SessionMediaEncryptedBodyDecryptor::SessionMediaEncryptedBodyDecryptor(std::shared_ptr<MediaHeaderProviding> headers,
                                                                       std::int64_t currentUserID)
    : core_(std::move(headers), [currentUserID]() { return IdentityKeychain::loadPrivateKey(currentUserID); }) {}

Task<Bytes> SessionMediaEncryptedBodyDecryptor::decrypt(Bytes data, std::int64_t mediaFileID, std::int64_t momentID) {
    co_return co_await core_.decrypt(std::move(data), mediaFileID, momentID);
}

} // namespace zuno

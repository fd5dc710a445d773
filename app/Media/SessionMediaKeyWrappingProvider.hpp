#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/Media/MediaKeyWrappingProviding.hpp"

namespace zuno {

class ZunoClient;

// The wrapping keys of a signed-in session: the owner key is the public half of the user's
// identity key on this device ("identity:<user id>"), the moment and processor keys are the
// server's keys by name. Nothing is cached: each request reads the keychain or asks the server.
class SessionMediaKeyWrappingProvider : public MediaKeyWrappingProviding {
public:
    SessionMediaKeyWrappingProvider(std::shared_ptr<ZunoClient> client, std::int64_t currentUserID);

    Task<std::optional<MediaWrappingPublicKey>> ownerWrappingPublicKey(std::int32_t fileType, std::int32_t scope) override;
    Task<std::optional<MediaWrappingPublicKey>> momentWrappingPublicKey(std::int32_t fileType, std::int32_t scope) override;
    Task<std::optional<MediaWrappingPublicKey>> processorWrappingPublicKey(std::int32_t fileType, std::int32_t scope) override;

    // The server's key of that name; key text that is not Base64 fails with
    // URLError(cannotDecodeContentData). The length is left to the wrap.
    Task<MediaWrappingPublicKey> fetchKey(std::string name);

private:
    const std::shared_ptr<ZunoClient> client_;
    const std::int64_t currentUserID_;
};

} // namespace zuno

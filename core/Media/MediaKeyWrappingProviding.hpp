#pragma once
#include <cstdint>
#include <optional>

#include "core/Media/MediaWrappingPublicKey.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {

// Where the crypto service gets the public keys it seals file keys for. None means "no such key".
class MediaKeyWrappingProviding {
public:
    virtual ~MediaKeyWrappingProviding() = default;
    virtual Task<std::optional<MediaWrappingPublicKey>> ownerWrappingPublicKey(std::int32_t fileType, std::int32_t scope) = 0;
    virtual Task<std::optional<MediaWrappingPublicKey>> momentWrappingPublicKey(std::int32_t fileType, std::int32_t scope) = 0;
    virtual Task<std::optional<MediaWrappingPublicKey>> processorWrappingPublicKey(std::int32_t fileType, std::int32_t scope) = 0;
};

} // namespace zuno

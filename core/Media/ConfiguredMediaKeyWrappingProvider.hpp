#pragma once
#include <optional>

#include "core/Media/MediaKeyWrappingProviding.hpp"

namespace zuno {

// Fixed keys known in advance. Without a moment key the owner key serves as one; the processor
// key is handed out only for the codes that need a processor envelope.
class ConfiguredMediaKeyWrappingProvider : public MediaKeyWrappingProviding {
public:
    ConfiguredMediaKeyWrappingProvider(MediaWrappingPublicKey ownerKey, std::optional<MediaWrappingPublicKey> momentKey = std::nullopt,
                                       std::optional<MediaWrappingPublicKey> processorKey = std::nullopt);

    Task<std::optional<MediaWrappingPublicKey>> ownerWrappingPublicKey(std::int32_t fileType, std::int32_t scope) override;
    Task<std::optional<MediaWrappingPublicKey>> momentWrappingPublicKey(std::int32_t fileType, std::int32_t scope) override;
    Task<std::optional<MediaWrappingPublicKey>> processorWrappingPublicKey(std::int32_t fileType, std::int32_t scope) override;

private:
    MediaWrappingPublicKey ownerKey_;
    MediaWrappingPublicKey momentKey_;
    std::optional<MediaWrappingPublicKey> processorKey_;
};

} // namespace zuno

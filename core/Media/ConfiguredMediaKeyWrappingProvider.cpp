/*
 * Answers the three key look-ups of an upload from keys fixed at construction, without any waiting
 * of its own. The owner and moment look-ups ignore file type and scope; the processor look-up
 * first asks MediaCryptoService whether the codes need one.
 */
#include "core/Media/ConfiguredMediaKeyWrappingProvider.hpp"

#include <utility>

#include "core/Media/MediaCryptoService.hpp"

namespace zuno {

// ownerKey is copied into ownerKey_ first and may be moved from only afterwards, for momentKey_.
// This depends on ownerKey_ being declared before momentKey_ in the header.
ConfiguredMediaKeyWrappingProvider::ConfiguredMediaKeyWrappingProvider(MediaWrappingPublicKey ownerKey,
                                                                       std::optional<MediaWrappingPublicKey> momentKey,
                                                                       std::optional<MediaWrappingPublicKey> processorKey)
    : ownerKey_(ownerKey), momentKey_(momentKey ? std::move(*momentKey) : std::move(ownerKey)),
      processorKey_(std::move(processorKey)) {}

Task<std::optional<MediaWrappingPublicKey>> ConfiguredMediaKeyWrappingProvider::ownerWrappingPublicKey(std::int32_t, std::int32_t) {
    co_return ownerKey_;
}

Task<std::optional<MediaWrappingPublicKey>> ConfiguredMediaKeyWrappingProvider::momentWrappingPublicKey(std::int32_t, std::int32_t) {
    co_return momentKey_;
}

Task<std::optional<MediaWrappingPublicKey>> ConfiguredMediaKeyWrappingProvider::processorWrappingPublicKey(std::int32_t fileType,
                                                                                                           std::int32_t scope) {
    // Codes that need no envelope get nothing even when a processor key is set. For the others an
    // unset key also reads as nothing, which prepareForUpload turns into
    // missingProcessorWrappingKey.
    if (!MediaCryptoService::requiresProcessorEnvelope(fileType, scope)) co_return std::nullopt;
    co_return processorKey_;
}

} // namespace zuno

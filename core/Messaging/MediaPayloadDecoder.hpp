#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Messaging/AlbumPhotoRef.hpp"
#include "core/Messaging/PhotoSizeRef.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Reads the common head of a media message payload (photo, album, voice, video, document):
// kind, size tiers, key, stripped thumbnail and file attributes. An album goes on to its
// photos, each a photo payload of its own; albums whose photos cannot all be read keep their
// head and list no photos. Anything else after the head is left unread. A head cut short gives
// nothing; never throws.
class MediaPayloadDecoder {
public:
    struct Decoded {
        struct Attributes {
            std::string filename;
            std::string mimeType;
            std::int32_t durationMs = 0;
            std::int64_t byteSize = 0;
            bool operator==(const Attributes&) const = default;
        };

        std::int32_t kind = 0;
        std::vector<PhotoSizeRef> sizes;
        Bytes wrappedKey;
        Bytes strippedThumb;
        Attributes attributes;
        // Album photos in album order; empty for every other kind.
        std::vector<AlbumPhotoRef> albumItems{};
        bool operator==(const Decoded&) const = default;
    };

    static std::optional<Decoded> decode(ByteView payload);
};

} // namespace zuno

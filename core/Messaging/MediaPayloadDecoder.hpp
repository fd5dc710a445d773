#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Messaging/PhotoSizeRef.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Reads the common head of a media message payload (photo, album, voice, video, document):
// kind, size tiers, key, stripped thumbnail and file attributes. Anything after the head is
// left unread. A payload cut short gives nothing; never throws.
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
        bool operator==(const Decoded&) const = default;
    };

    static std::optional<Decoded> decode(ByteView payload);
};

} // namespace zuno

#pragma once
#include <memory>
#include <optional>

#include "app/Conversation/Bubbles/PhotoSizing.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Encoded picture bytes known to decode, with their upright pixel size.
struct Picture {
    std::shared_ptr<const Bytes> bytes;
    PixelSize size{};

    bool operator==(const Picture& o) const { return size == o.size && bytes && o.bytes && *bytes == *o.bytes; }
};

// The picture when the bytes decode (JPEG or PNG of at most 40 million pixels); none otherwise.
// Bubbles are redrawn often: the answers for recently seen bytes are remembered by content, so
// a redraw neither decodes nor copies them again.
std::optional<Picture> decodePicture(ByteView bytes);

} // namespace zuno

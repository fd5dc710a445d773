#include "core/Messaging/MediaPayloadDecoder.hpp"

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"

namespace zuno {

namespace {

constexpr std::int32_t albumKind = 3;
constexpr std::int32_t photoKind = 2;

// Low 32 bits of a varint, taken as signed, without a range check.
std::int32_t low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v))); }

// Fields 1 to 11; throws BinlogError when the payload ends inside one.
MediaPayloadDecoder::Decoded readHead(BinlogReader& reader) {
    MediaPayloadDecoder::Decoded out;
    out.kind = low32(reader.readVarint());
    const std::int32_t sizeCount = low32(reader.readVarint());
    // No reservation from the count: each entry is read from real bytes or the decode ends.
    for (std::int32_t i = 0; i < sizeCount; ++i) {
        PhotoSizeRef size;
        size.type = reader.readString();
        size.objectRef = reader.readString();
        size.width = low32(reader.readVarint());
        size.height = low32(reader.readVarint());
        size.byteSize = reader.readVarint();
        out.sizes.push_back(std::move(size));
    }
    out.wrappedKey = reader.readBytes();

    const std::int32_t reservedCount = low32(reader.readVarint());
    for (std::int32_t i = 0; i < reservedCount; ++i) {
        const std::size_t before = reader.offset();
        try {
            (void)reader.readBytesView();
        } catch (const BinlogError&) {
            // A failed entry is dropped and reading goes on from where it stopped. A failure
            // that consumed nothing would repeat identically for every entry left.
            if (reader.offset() == before) break;
        }
    }

    out.strippedThumb = reader.readBytes();
    out.attributes.filename = reader.readString();
    out.attributes.mimeType = reader.readString();
    out.attributes.durationMs = low32(reader.readVarint());
    out.attributes.byteSize = reader.readVarint();
    for (PhotoSizeRef& size : out.sizes) size.contentKey = out.wrappedKey;
    return out;
}

// Field 12 and the photo payloads after it. All of them or none: a cut or foreign entry
// leaves the album without photos rather than with some of them silently missing.
std::vector<AlbumPhotoRef> readAlbumItems(BinlogReader& reader) {
    std::vector<AlbumPhotoRef> items;
    try {
        const std::int32_t count = low32(reader.readVarint());
        for (std::int32_t i = 0; i < count; ++i) {
            auto photo = readHead(reader);
            (void)reader.readVarint(); // the photo's own item count, always 0
            if (photo.kind != photoKind) return {};
            items.push_back(AlbumPhotoRef{std::move(photo.sizes), std::move(photo.strippedThumb)});
        }
    } catch (const BinlogError&) {
        return {};
    }
    return items;
}

} // namespace

std::optional<MediaPayloadDecoder::Decoded> MediaPayloadDecoder::decode(ByteView payload) {
    BinlogReader reader(payload);
    Decoded out;
    try {
        out = readHead(reader);
    } catch (const BinlogError&) {
        return std::nullopt;
    }
    if (out.kind == albumKind) out.albumItems = readAlbumItems(reader);
    return out;
}

} // namespace zuno

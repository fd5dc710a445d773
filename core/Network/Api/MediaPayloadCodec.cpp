/*
 * Serializes the payloads of media and location messages as a flat run of fields without names or
 * tags, so the order of the append calls is the format. The media encoders fill a PayloadFields
 * with what their kind needs, leave the rest at zero or empty, and pass it to appendPayload, which
 * writes the full set. Albums chain several such payloads; locations have a layout of their own.
 */
#include "core/Network/Api/MediaPayloadCodec.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "platform/foundation/SaturatingCast.hpp"

namespace zuno::api {

namespace {

// Borrows its strings from the caller's data, so an entry must not outlive the objects it was
// built from.
struct SizeEntry {
    std::string_view type;
    std::string_view objectRef;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t byteSize = 0;
};

// Gathers one payload before it is written. The views point into the encoder's arguments and stay
// valid because the struct is used up before the encoder returns.
struct PayloadFields {
    std::int32_t kind = 0;
    std::vector<SizeEntry> sizes;
    ByteView contentKey;
    ByteView strippedThumb;
    std::string_view filename;
    std::string_view mimeType;
    std::int32_t durationMs = 0;
    std::int64_t byteSize = 0;
    std::int32_t itemCount = 0;
};

// Fields 1 to 12 of a media payload, always all of them.
void appendPayload(Bytes& out, const PayloadFields& f) {
    BinlogCodec::appendInt32(out, f.kind);
    // The count goes ahead of the entries, since nothing else tells a reader where the size list
    // ends.
    BinlogCodec::appendInt32(out, static_cast<std::int32_t>(f.sizes.size()));
    for (const auto& s : f.sizes) {
        BinlogCodec::appendString(out, s.type);
        BinlogCodec::appendString(out, s.objectRef);
        BinlogCodec::appendInt32(out, s.width);
        BinlogCodec::appendInt32(out, s.height);
        BinlogCodec::appendInt64(out, s.byteSize);
    }
    BinlogCodec::appendBytes(out, f.contentKey);
    // Holds the place of an empty list; leaving it out would shift the fields after it.
    BinlogCodec::appendInt32(out, 0); // reserved blob count
    BinlogCodec::appendBytes(out, f.strippedThumb);
    BinlogCodec::appendString(out, f.filename);
    BinlogCodec::appendString(out, f.mimeType);
    BinlogCodec::appendInt32(out, f.durationMs);
    BinlogCodec::appendInt64(out, f.byteSize);
    BinlogCodec::appendInt32(out, f.itemCount);
}

void appendPhoto(Bytes& out, std::int32_t kind,
                 const std::vector<std::pair<PhotoSizeOutput, ChunkedUploadResult>>& sizes, ByteView contentKey,
                 ByteView strippedThumb) {
    PayloadFields f;
    f.kind = kind;
    f.sizes.reserve(sizes.size());
    // Bound by reference on purpose: the entries keep views into `tier.type` and
    // `upload.objectRef`, which would dangle if each pair were copied into the loop.
    for (const auto& [tier, upload] : sizes) {
        f.sizes.push_back({tier.type, upload.objectRef, tier.width, tier.height,
                           static_cast<std::int64_t>(tier.data.size())});
    }
    f.contentKey = contentKey;
    f.strippedThumb = strippedThumb;
    appendPayload(out, f);
}

// Degrees become an integer with seven decimal places: 12.5 is written as 125000000, -0.5 as
// -5000000.
std::int64_t scaledCoordinate(double degrees) { return saturatingInt64(degrees * 10'000'000.0); }

} // namespace

Bytes encodePhotoMediaPayload(std::int32_t kind, const std::vector<std::pair<PhotoSizeOutput, ChunkedUploadResult>>& sizes,
                              ByteView contentKey, ByteView strippedThumb) {
    Bytes out;
    appendPhoto(out, kind, sizes, contentKey, strippedThumb);
    return out;
}

// Writes a kind 3 header with no sizes, then one complete kind 2 payload per item, back to back
// and without length prefixes. Three items give four payloads, the first with an item count of 3.
// Every item is written with `sharedKey`; its own contentKey is not used.
Bytes encodeAlbumMediaPayload(const std::vector<MediaPipelineResult>& items, ByteView sharedKey) {
    Bytes out;
    PayloadFields f;
    f.kind = 3;
    f.contentKey = sharedKey;
    // The first item's thumbnail stands for the album; the check keeps front() from being called
    // on an empty list.
    if (!items.empty()) f.strippedThumb = items.front().strippedThumb;
    f.itemCount = static_cast<std::int32_t>(items.size());
    appendPayload(out, f);
    for (const auto& item : items) appendPhoto(out, 2, item.pairedSizes, sharedKey, item.strippedThumb);
    return out;
}

Bytes encodeVoiceMediaPayload(std::string_view blobID, ByteView contentKey, std::int32_t durationMs, std::int64_t fileSize) {
    Bytes out;
    PayloadFields f;
    f.kind = 4;
    // A clip has no dimensions, and its size is written twice: in this entry and in the payload's
    // own byteSize.
    f.sizes.push_back({"", blobID, 0, 0, fileSize});
    f.contentKey = contentKey;
    f.filename = "voice.m4a";
    f.mimeType = "audio/m4a";
    f.durationMs = durationMs;
    f.byteSize = fileSize;
    appendPayload(out, f);
    return out;
}

Bytes encodeVideoMediaPayload(const MediaPipelineResult& result) {
    Bytes out;
    PayloadFields f;
    f.kind = 5;
    if (!result.pairedSizes.empty()) {
        const auto& [rendition, upload] = result.pairedSizes.front();
        // Just the first rendition is written. Its dimensions come from `result`, not from the
        // rendition, while the entry's size is that of the rendition's data; the payload's
        // byteSize is taken from `result` separately.
        f.sizes.push_back({rendition.type, upload.objectRef, result.width, result.height,
                           static_cast<std::int64_t>(rendition.data.size())});
    }
    f.contentKey = result.contentKey;
    f.strippedThumb = result.strippedThumb;
    f.mimeType = "video/mp4";
    f.durationMs = result.durationMs;
    f.byteSize = result.byteSize;
    appendPayload(out, f);
    return out;
}

Bytes encodeDocumentMediaPayload(std::string_view objectRef, ByteView contentKey, std::string_view filename,
                                 std::string_view mime, std::int64_t byteSize) {
    Bytes out;
    PayloadFields f;
    f.kind = 9;
    // The file is the single size entry, with zero dimensions because a document has none.
    f.sizes.push_back({"w", objectRef, 0, 0, byteSize});
    f.contentKey = contentKey;
    f.filename = filename;
    f.mimeType = mime;
    f.byteSize = byteSize;
    appendPayload(out, f);
    return out;
}

Bytes encodeLocationPayload(double lat, double lng, std::string_view title, std::string_view address) {
    Bytes out;
    // The kind comes first here as in a media payload, but coordinates and texts follow directly,
    // so a reader must branch on it before reading on.
    BinlogCodec::appendInt32(out, 11);
    BinlogCodec::appendInt64(out, scaledCoordinate(lat));
    BinlogCodec::appendInt64(out, scaledCoordinate(lng));
    BinlogCodec::appendString(out, title);
    BinlogCodec::appendString(out, address);
    return out;
}

} // namespace zuno::api

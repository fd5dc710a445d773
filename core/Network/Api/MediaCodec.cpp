/*
 * Translates the media calls, from chunked upload and ranged download to presigned upload and key
 * lookup, between records and wire bytes. Encoders append fields one after another and decoders
 * read them in a fixed order, so that order is the format and both sides must change together.
 * Every decoder runs inside decodeWrapped, which turns a reader failure into a payload error
 * naming the message. Some messages have both directions here, and their encoders write in full
 * the tail that their decoders accept as optional.
 */
#include "core/Network/Api/MediaCodec.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiDecoding.hpp"
#include "platform/foundation/SaturatingCast.hpp"

namespace zuno::api {

namespace {
// The counterpart of readDate: seconds become milliseconds, so 1.5 gives 1500. Saturation matters
// because a far-off date could exceed 64 bits.
std::int64_t clampedMilliseconds(Date date) { return saturatingInt64(date.timeIntervalSince1970() * 1000.0); }
} // namespace

// Every field is written even when empty, since leaving one out would shift all that follow.
Bytes encodeMediaUploadInitReq(std::int64_t conversationID, std::int32_t kind, std::int64_t declaredBytes,
                               std::string_view mimeHint, ByteView encryptedHash, std::int32_t partsExpected) {
    Bytes out;
    BinlogCodec::appendInt64(out, conversationID);
    BinlogCodec::appendInt32(out, kind);
    BinlogCodec::appendInt64(out, declaredBytes);
    BinlogCodec::appendString(out, mimeHint);
    BinlogCodec::appendBytes(out, encryptedHash);
    BinlogCodec::appendInt32(out, partsExpected);
    return out;
}

MediaUploadInitResult decodeMediaUploadInitResp(ByteView data) {
    return decodeWrapped("MediaUploadInitResp", data, [](BinlogReader& reader) {
        MediaUploadInitResult r;
        r.uploadID = reader.readVarint();
        // readInt32 keeps the low 32 bits without a range check: 4294967301 on the wire would read
        // as 5.
        r.partSize = readInt32(reader);
        return r;
    });
}

Bytes encodeMediaUploadChunkReq(std::int64_t uploadID, std::int32_t partIndex, ByteView partBytes, bool eof) {
    Bytes out;
    // Reserving for the whole part up front avoids copying it again as the buffer grows. The extra
    // 24 is only an allowance for the other fields; the buffer can still grow past it.
    out.reserve(partBytes.size() + 24);
    BinlogCodec::appendInt64(out, uploadID);
    BinlogCodec::appendInt32(out, partIndex);
    BinlogCodec::appendBytes(out, partBytes);
    // The end mark follows the bytes of the part, so the last part carries its data and the mark
    // in one request.
    BinlogCodec::appendBool(out, eof);
    return out;
}

MediaUploadChunkResult decodeMediaUploadChunkResp(ByteView data) {
    return decodeWrapped("MediaUploadChunkResp", data, [](BinlogReader& reader) {
        MediaUploadChunkResult r;
        // The index comes before the flag and is filled in even when accepted is false.
        r.nextIndex = readInt32(reader);
        r.accepted = readFlag(reader);
        return r;
    });
}

// An empty thumbnail is written as an empty field, so a photo for which StrippedThumb::build made
// nothing can still be finalized.
Bytes encodeMediaUploadFinalizeReq(std::int64_t uploadID, ByteView strippedThumb) {
    Bytes out;
    BinlogCodec::appendInt64(out, uploadID);
    BinlogCodec::appendBytes(out, strippedThumb);
    return out;
}

MediaUploadFinalizeResult decodeMediaUploadFinalizeResp(ByteView data) {
    return decodeWrapped("MediaUploadFinalizeResp", data, [](BinlogReader& reader) {
        MediaUploadFinalizeResult r;
        r.objectRef = reader.readString();
        r.contentKeyHandle = reader.readString();
        return r;
    });
}

// A single field needs no buffer to append to, so the encoded number is the whole request.
Bytes encodeMediaUploadCancelReq(std::int64_t uploadID) { return BinlogCodec::encodeInt64(uploadID); }

// A false answer is returned as a value; an exception means the reply could not be read.
bool decodeMediaUploadCancelResp(ByteView data) {
    return decodeWrapped("MediaUploadCancelResp", data, [](BinlogReader& reader) {
        return readFlag(reader);
    });
}

// The bounds go out exactly as given, with no check or reordering here, so the caller must pass
// them as the server expects.
Bytes encodeMediaGetReq(std::string_view objectRef, std::int64_t rangeStart, std::int64_t rangeEnd) {
    Bytes out;
    BinlogCodec::appendString(out, objectRef);
    BinlogCodec::appendInt64(out, rangeStart);
    BinlogCodec::appendInt64(out, rangeEnd);
    return out;
}

MediaGetResult decodeMediaGetResp(ByteView data) {
    return decodeWrapped("MediaGetResp", data, [](BinlogReader& reader) {
        MediaGetResult r;
        // The data comes first on the wire, so eof and total can be read only after it.
        r.bytes = reader.readBytes();
        r.eof = readFlag(reader);
        r.total = reader.readVarint();
        return r;
    });
}

Bytes encodeMediaPresignRequest(const MediaPresignRequest& request) {
    Bytes out;
    // Not the declaration order: the size travels before the content type.
    BinlogCodec::appendString(out, request.clientRequestID);
    BinlogCodec::appendInt32(out, request.fileType);
    BinlogCodec::appendInt32(out, request.scope);
    BinlogCodec::appendInt64(out, request.fileSize);
    BinlogCodec::appendString(out, request.contentType);
    BinlogCodec::appendString(out, request.fileExt);
    BinlogCodec::appendString(out, request.contentHash);
    // These last three fields are written even when empty, although decodeMediaPresignRequest also
    // accepts a request that ends before them.
    BinlogCodec::appendBytes(out, request.encryptedHeader);
    BinlogCodec::appendInt32(out, request.headerVersion);
    BinlogCodec::appendBytes(out, request.processorEnvelope);
    return out;
}

MediaPresignResult decodeMediaPresignResult(ByteView data) {
    return decodeWrapped("MediaPresignResult", data, [](BinlogReader& reader) {
        MediaPresignResult r;
        r.uploadURL = reader.readString();
        r.bucket = reader.readString();
        r.objectKey = reader.readString();
        r.id = reader.readVarint();
        r.expiresAt = readDate(reader);
        // An optional tail: each field is read only when bytes remain.
        if (!reader.isAtEnd()) r.objectID = reader.readVarint();
        // The tail is positional: a field can be present only if all those before it are. A reply
        // that ends after objectID leaves the path, the flag and the status as the record starts
        // them. New fields therefore belong at the end.
        if (!reader.isAtEnd()) r.uploadPath = reader.readString();
        if (!reader.isAtEnd()) r.instantReady = readFlag(reader);
        if (!reader.isAtEnd()) r.status = readInt32(reader);
        return r;
    });
}

// Size and content type stand in the same relative order as in the presign request, size first.
Bytes encodeMediaConfirmRequest(std::int64_t id, std::int64_t sizeBytes, std::string_view contentType,
                                std::string_view sha256) {
    Bytes out;
    BinlogCodec::appendInt64(out, id);
    BinlogCodec::appendInt64(out, sizeBytes);
    BinlogCodec::appendString(out, contentType);
    BinlogCodec::appendString(out, sha256);
    return out;
}

MediaStatusResult decodeMediaStatusResult(ByteView data) {
    return decodeWrapped("MediaStatusResult", data, [](BinlogReader& reader) {
        MediaStatusResult r;
        r.id = reader.readVarint();
        r.status = readInt32(reader);
        r.url = reader.readString();
        // Optional on reading, so a reply that ends after the url still decodes;
        // encodeMediaStatusResult writes it each time.
        if (!reader.isAtEnd()) r.objectID = reader.readVarint();
        return r;
    });
}

Bytes encodeMediaWrappingKeyRequest(std::string_view name) { return BinlogCodec::encodeString(name); }

// The key is taken as text and returned unparsed, so whoever uses it must decode and check it.
MediaWrappingKeyResult decodeMediaWrappingKeyResult(ByteView data) {
    return decodeWrapped("MediaWrappingKeyResult", data, [](BinlogReader& reader) {
        MediaWrappingKeyResult r;
        r.keyID = reader.readString();
        r.publicKey = reader.readString();
        return r;
    });
}

// Both ids have the same type, so swapped arguments would compile and encode without complaint;
// the media file goes first.
Bytes encodeMediaHeaderRequest(std::int64_t mediaFileID, std::int64_t momentID) {
    Bytes out;
    BinlogCodec::appendInt64(out, mediaFileID);
    BinlogCodec::appendInt64(out, momentID);
    return out;
}

MediaHeaderResult decodeMediaHeaderResult(ByteView data) {
    return decodeWrapped("MediaHeaderResult", data, [](BinlogReader& reader) {
        MediaHeaderResult r;
        r.mediaFileID = reader.readVarint();
        r.objectID = reader.readVarint();
        r.headerVersion = readInt32(reader);
        r.encryptedEnvelope = reader.readBytes();
        return r;
    });
}

// Reads what encodeMediaPresignRequest writes, with fileSize ahead of contentType. Fields up to
// contentHash are required; a request that stops there keeps the record's initial header, version
// and envelope.
MediaPresignRequest decodeMediaPresignRequest(ByteView data) {
    return decodeWrapped("MediaPresignRequest", data, [](BinlogReader& reader) {
        MediaPresignRequest r;
        r.clientRequestID = reader.readString();
        r.fileType = readInt32(reader);
        r.scope = readInt32(reader);
        r.fileSize = reader.readVarint();
        r.contentType = reader.readString();
        r.fileExt = reader.readString();
        r.contentHash = reader.readString();
        if (!reader.isAtEnd()) r.encryptedHeader = reader.readBytes();
        if (!reader.isAtEnd()) r.headerVersion = readInt32(reader);
        if (!reader.isAtEnd()) r.processorEnvelope = reader.readBytes();
        return r;
    });
}

// Writes the fields in the order decodeMediaPresignResult reads them, tail included, so a result
// encoded here never depends on the defaults for missing fields.
Bytes encodeMediaPresignResult(const MediaPresignResult& result) {
    Bytes out;
    BinlogCodec::appendString(out, result.uploadURL);
    BinlogCodec::appendString(out, result.bucket);
    BinlogCodec::appendString(out, result.objectKey);
    BinlogCodec::appendInt64(out, result.id);
    // Fractions of a millisecond are lost, so an expiry date may come back slightly different from
    // the one encoded.
    BinlogCodec::appendInt64(out, clampedMilliseconds(result.expiresAt));
    BinlogCodec::appendInt64(out, result.objectID);
    BinlogCodec::appendString(out, result.uploadPath);
    BinlogCodec::appendBool(out, result.instantReady);
    BinlogCodec::appendInt32(out, result.status);
    return out;
}

Bytes encodeMediaStatusResult(const MediaStatusResult& result) {
    Bytes out;
    BinlogCodec::appendInt64(out, result.id);
    BinlogCodec::appendInt32(out, result.status);
    BinlogCodec::appendString(out, result.url);
    BinlogCodec::appendInt64(out, result.objectID);
    return out;
}

// decodeMediaHeaderResult has no optional tail, so all four fields must be present and in this
// order.
Bytes encodeMediaHeaderResult(const MediaHeaderResult& result) {
    Bytes out;
    BinlogCodec::appendInt64(out, result.mediaFileID);
    BinlogCodec::appendInt64(out, result.objectID);
    BinlogCodec::appendInt32(out, result.headerVersion);
    BinlogCodec::appendBytes(out, result.encryptedEnvelope);
    return out;
}

} // namespace zuno::api

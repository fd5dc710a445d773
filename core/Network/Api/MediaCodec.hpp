/*
 * Turns the arguments of the media calls into request bytes and reply bytes into the records of
 * MediaRecords.hpp. On the chunked route the uploadID from the init reply goes into the chunk
 * requests and then into finalize or cancel. The presigned calls have codecs for both directions,
 * so client and server share one definition of those layouts.
 */
#pragma once
#include <cstdint>
#include <string_view>

#include "core/Network/Api/MediaRecords.hpp"
#include "platform/foundation/Bytes.hpp"

// Payloads of the "media" calls: the chunked transfer and the presigned upload. Every reply
// decoder turns a reader failure into ZunoError.payload("<ReplyName> decode: ...").
namespace zuno::api {

Bytes encodeMediaUploadInitReq(std::int64_t conversationID, std::int32_t kind, std::int64_t declaredBytes,
                               std::string_view mimeHint, ByteView encryptedHash, std::int32_t partsExpected);
MediaUploadInitResult decodeMediaUploadInitResp(ByteView data);
// The caller marks the end of the data through `eof`; `partIndex` has the same type as
// MediaUploadChunkResult::nextIndex.
Bytes encodeMediaUploadChunkReq(std::int64_t uploadID, std::int32_t partIndex, ByteView partBytes, bool eof);
MediaUploadChunkResult decodeMediaUploadChunkResp(ByteView data);
Bytes encodeMediaUploadFinalizeReq(std::int64_t uploadID, ByteView strippedThumb);
MediaUploadFinalizeResult decodeMediaUploadFinalizeResp(ByteView data);
Bytes encodeMediaUploadCancelReq(std::int64_t uploadID);
bool decodeMediaUploadCancelResp(ByteView data);
// Both bounds default to 0, so a caller that names just the object sends the range 0 to 0.
Bytes encodeMediaGetReq(std::string_view objectRef, std::int64_t rangeStart = 0, std::int64_t rangeEnd = 0);
MediaGetResult decodeMediaGetResp(ByteView data);

Bytes encodeMediaPresignRequest(const MediaPresignRequest& request);
MediaPresignResult decodeMediaPresignResult(ByteView data);
Bytes encodeMediaConfirmRequest(std::int64_t id, std::int64_t sizeBytes, std::string_view contentType,
                                std::string_view sha256);
MediaStatusResult decodeMediaStatusResult(ByteView data);
Bytes encodeMediaWrappingKeyRequest(std::string_view name);
MediaWrappingKeyResult decodeMediaWrappingKeyResult(ByteView data);
Bytes encodeMediaHeaderRequest(std::int64_t mediaFileID, std::int64_t momentID = 0);
MediaHeaderResult decodeMediaHeaderResult(ByteView data);

// The server's side of the presigned layouts.
MediaPresignRequest decodeMediaPresignRequest(ByteView data);
// Counterpart of decodeMediaPresignResult: a change to the layout has to be made in both.
Bytes encodeMediaPresignResult(const MediaPresignResult& result);
Bytes encodeMediaStatusResult(const MediaStatusResult& result);
Bytes encodeMediaHeaderResult(const MediaHeaderResult& result);

} // namespace zuno::api

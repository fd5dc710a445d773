// Chunked media transfer and the presigned media calls.
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/Api/MediaCodec.hpp"
#include "core/Network/Api/TypedCall.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

// Takes its strings and bytes by value, as the other calls here do, so the coroutine frame owns
// them for as long as the call is suspended. The chunk, finalize and cancel calls that follow an
// init name their upload by uploadID alone.
Task<MediaUploadInitResult> ZunoClient::mediaInit(std::int64_t conversationID, std::int32_t kind, std::int64_t declaredBytes,
                                                  std::string mimeHint, Bytes encryptedHash, std::int32_t partsExpected) {
    auto response = co_await api::typedMediaCall(
        *this, "upload_init",
        api::encodeMediaUploadInitReq(conversationID, kind, declaredBytes, mimeHint, encryptedHash, partsExpected),
        "media.upload_init");
    co_return api::decodeMediaUploadInitResp(response.data);
}

// The index returned is the one in the server's reply, not partIndex + 1 worked out here, so a
// caller that follows it goes where the server points.
Task<std::int32_t> ZunoClient::mediaChunk(std::int64_t uploadID, std::int32_t partIndex, Bytes bytes, bool eof) {
    Bytes payload = api::encodeMediaUploadChunkReq(uploadID, partIndex, bytes, eof);
    // Must stay below the encoding: payload is built from bytes, and clearing first would send an
    // empty part.
    bytes = {};
    auto response = co_await api::typedMediaCall(*this, "upload_chunk", std::move(payload), "media.upload_chunk");
    const auto reply = api::decodeMediaUploadChunkResp(response.data);
    // A reply can decode well and still refuse the part. That case becomes a 409 server error, so
    // no caller gets a next index for a part that was not taken.
    if (!reply.accepted) throw ZunoError::server(409, "media.chunkRejected");
    co_return reply.nextIndex;
}

// The thumbnail is encoded as the caller gives it. Whether a sealed chat may send one is decided
// before this call, as sendPhoto does by passing an empty one.
Task<MediaUploadFinalizeResult> ZunoClient::mediaFinalize(std::int64_t uploadID, Bytes strippedThumb) {
    auto response = co_await api::typedMediaCall(*this, "upload_finalize",
                                                 api::encodeMediaUploadFinalizeReq(uploadID, strippedThumb),
                                                 "media.upload_finalize");
    co_return api::decodeMediaUploadFinalizeResp(response.data);
}

Task<void> ZunoClient::mediaCancel(std::int64_t uploadID) {
    // The reply is decoded although its value is dropped, so a decoding error still reaches the
    // caller.
    auto response = co_await api::typedMediaCall(*this, "upload_cancel", api::encodeMediaUploadCancelReq(uploadID),
                                                 "media.upload_cancel");
    (void)api::decodeMediaUploadCancelResp(response.data);
}

// Start and end of the range go out as given, with no check of their order here.
Task<MediaGetResult> ZunoClient::mediaGet(std::string objectRef, std::int64_t rangeStart, std::int64_t rangeEnd) {
    auto response = co_await api::typedMediaCall(*this, "get_blob", api::encodeMediaGetReq(objectRef, rangeStart, rangeEnd),
                                                 "media.get_blob");
    co_return api::decodeMediaGetResp(response.data);
}

// From here on the calls name the "media" route themselves through typedCall. The last argument is
// separate from the method name: presign_url goes with media.presign.
Task<MediaPresignResult> ZunoClient::presignMedia(MediaPresignRequest request) {
    auto response = co_await api::typedCall(*this, "media", "presign_url", api::encodeMediaPresignRequest(request),
                                            "media.presign");
    co_return api::decodeMediaPresignResult(response.data);
}

// Answers with the same record as mediaStatus, through the same decoder, so a change to that
// decoder reaches both.
Task<MediaStatusResult> ZunoClient::confirmMedia(std::int64_t id, std::int64_t sizeBytes, std::string contentType,
                                                 std::string sha256) {
    auto response = co_await api::typedCall(*this, "media", "confirm",
                                            api::encodeMediaConfirmRequest(id, sizeBytes, contentType, sha256),
                                            "media.confirm");
    co_return api::decodeMediaStatusResult(response.data);
}

Task<MediaStatusResult> ZunoClient::mediaStatus(std::int64_t id) {
    auto response = co_await api::typedCall(*this, "media", "status", BinlogCodec::encodeInt64(id), "media.status");
    co_return api::decodeMediaStatusResult(response.data);
}

Task<MediaWrappingKeyResult> ZunoClient::mediaWrappingKey(std::string name) {
    auto response = co_await api::typedCall(*this, "media", "wrapping_key", api::encodeMediaWrappingKeyRequest(name),
                                            "media.wrapping_key");
    co_return api::decodeMediaWrappingKeyResult(response.data);
}

Task<MediaHeaderResult> ZunoClient::mediaHeader(std::int64_t mediaFileID, std::int64_t momentID) {
    auto response = co_await api::typedCall(*this, "media", "get_header", api::encodeMediaHeaderRequest(mediaFileID, momentID),
                                            "media.get_header");
    co_return api::decodeMediaHeaderResult(response.data);
}

} // namespace zuno

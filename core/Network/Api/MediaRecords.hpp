/*
 * Plain value records that the media codecs fill from replies or read to build requests. They own
 * their strings and buffers, so a decoded record does not depend on the bytes it came from.
 * Numbers and flags start at zero or false, and equality compares every member, so a new field
 * takes part in comparisons without further work.
 */
#pragma once
#include <cstdint>
#include <string>

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

// Replies of the chunked media transfer calls.
struct MediaUploadInitResult {
    std::int64_t uploadID = 0;
    std::int32_t partSize = 0;
    bool operator==(const MediaUploadInitResult&) const = default;
};

struct MediaUploadChunkResult {
    // Index of a part, in the type encodeMediaUploadChunkReq takes as `partIndex`.
    std::int32_t nextIndex = 0;
    bool accepted = false;
    bool operator==(const MediaUploadChunkResult&) const = default;
};

struct MediaUploadFinalizeResult {
    std::string objectRef;
    std::string contentKeyHandle;
    bool operator==(const MediaUploadFinalizeResult&) const = default;
};

struct MediaGetResult {
    Bytes bytes;
    // Kept apart from `bytes`, so the end of the object need not be inferred from the length of a
    // piece.
    bool eof = false;
    std::int64_t total = 0;
    bool operator==(const MediaGetResult&) const = default;
};

// Input of "presign_url". The last three fields default to an unencrypted upload.
struct MediaPresignRequest {
    std::string clientRequestID;
    std::int32_t fileType = 0;
    std::int32_t scope = 0;
    std::string contentType;
    std::string fileExt;
    std::int64_t fileSize = 0;
    std::string contentHash;
    // Binary, like `processorEnvelope`, and therefore Bytes where the neighbouring text fields are
    // strings.
    Bytes encryptedHeader;
    std::int32_t headerVersion = 0;
    Bytes processorEnvelope;
    bool operator==(const MediaPresignRequest&) const = default;
};

struct MediaPresignResult {
    std::int64_t id = 0;
    std::int64_t objectID = 0;
    std::string bucket;
    std::string objectKey;
    std::string uploadURL;
    std::string uploadPath;
    // Separate from `status`, so a caller has to look at both.
    bool instantReady = false;
    std::int32_t status = 0;
    Date expiresAt;
    bool operator==(const MediaPresignResult&) const = default;
};

// Reply of "confirm" and "status". `failedReason` is not on the wire.
struct MediaStatusResult {
    std::int64_t id = 0;
    std::int64_t objectID = 0;
    std::int32_t status = 0;
    std::string url;
    // Still part of the comparison: a record with a locally set reason differs from the same reply
    // freshly decoded.
    std::string failedReason;
    bool operator==(const MediaStatusResult&) const = default;
};

struct MediaWrappingKeyResult {
    std::string keyID;
    std::string publicKey;
    bool operator==(const MediaWrappingKeyResult&) const = default;
};

struct MediaHeaderResult {
    std::int64_t mediaFileID = 0;
    std::int64_t objectID = 0;
    std::int32_t headerVersion = 0;
    Bytes encryptedEnvelope;
    bool operator==(const MediaHeaderResult&) const = default;
};

} // namespace zuno

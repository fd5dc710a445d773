#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Binlog/BinlogReader.hpp"
#include "core/Network/Api/MomentRecords.hpp"
#include "platform/foundation/Bytes.hpp"

// Payloads of the "feed" calls. Decoders pass reader errors on as BinlogError.
namespace zuno::api {

Bytes encodeInt64Array(const std::vector<std::int64_t>& values);
Bytes encodeInt32Array(const std::vector<std::int32_t>& values);
Bytes encodeBytesArray(const std::vector<Bytes>& values);
std::vector<std::int64_t> readInt64Array(BinlogReader& reader);
std::vector<std::int32_t> readInt32Array(BinlogReader& reader);
std::vector<Bytes> readBytesArray(BinlogReader& reader);

Bytes encodePostMomentReq(const PostMomentRequest& request);
// The receiving side's reader; ZunoError.payload("moment media field count mismatch") when a
// parallel list does not match the item count.
PostMomentRequest decodePostMomentReq(ByteView data);

Bytes encodeFeedPageReq(std::int64_t beforeAt, std::int32_t limit);
Bytes encodeCommentReq(std::int64_t momentID, std::string_view text);

PostMomentResult decodePostMomentResp(ByteView data);
MomentFeedPage decodeListFeedResp(ByteView data);
PostMomentCommentResult decodePostMomentCommentResp(ByteView data);
std::vector<MomentCommentSummary> decodeMomentCommentsResp(ByteView data);

} // namespace zuno::api

#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Network/Api/ConversationRecords.hpp"
#include "platform/foundation/Bytes.hpp"

// Payloads of the message and conversation calls ("im" and "conv").
namespace zuno::api {

Bytes encodeRecallReq(std::int64_t messageID);
Bytes encodeEditReq(std::int64_t messageID, std::string_view newText);

Bytes encodePullHistoryReq(std::int64_t conversationID, std::int64_t beforeSeq, std::int32_t limit);
Bytes encodePullAroundReq(std::int64_t messageID, std::int32_t span);
// Reader errors become ZunoError.payload("PullHistoryResp decode: ...").
std::vector<PulledMessage> decodePullHistoryResp(ByteView data);

Bytes encodeMarkReadReq(std::int64_t conversationID, std::int64_t upToSeq);

// Reader errors pass on as BinlogError.
std::vector<ConvSummary> decodeConvListResp(ByteView data);
Bytes encodeCreateDmReq(std::int64_t peerUserID);
std::int64_t decodeCreateDmResp(ByteView data);

} // namespace zuno::api

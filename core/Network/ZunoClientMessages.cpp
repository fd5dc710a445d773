// Message sends, recall and edit.
#include "core/Network/Api/ApiDecoding.hpp"
#include "core/Network/Api/MessageCodec.hpp"
#include "core/Network/Api/TypedCall.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

SendResult ZunoClient::decodeSendResp(ByteView data) {
    return api::decodeWrapped("SendMessageResp", [&] {
        BinlogReader reader(data);
        SendResult r;
        r.messageID = reader.readVarint();
        r.seq = reader.readVarint();
        r.sentAt = api::readDate(reader);
        return r;
    });
}

Task<void> ZunoClient::recall(std::int64_t messageID, std::int64_t /*conversationID: not sent*/) {
    co_await api::typedCall(*this, "im", "recall_message", api::encodeRecallReq(messageID), "recall");
}

Task<void> ZunoClient::edit(std::int64_t messageID, std::string newText) {
    // Edits travel as plain UTF-8: peers read them so.
    co_await api::typedCall(*this, "im", "edit_message", api::encodeEditReq(messageID, newText), "edit");
}

} // namespace zuno

#include "core/Network/Api/MessageCodec.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiDecoding.hpp"

namespace zuno::api {

Bytes encodeRecallReq(std::int64_t messageID) { return BinlogCodec::encodeInt64(messageID); }

Bytes encodeEditReq(std::int64_t messageID, std::string_view newText) {
    Bytes out;
    BinlogCodec::appendInt64(out, messageID);
    BinlogCodec::appendString(out, newText);
    return out;
}

Bytes encodePullHistoryReq(std::int64_t conversationID, std::int64_t beforeSeq, std::int32_t limit) {
    Bytes out;
    BinlogCodec::appendInt64(out, conversationID);
    BinlogCodec::appendInt64(out, beforeSeq);
    BinlogCodec::appendInt32(out, limit);
    return out;
}

Bytes encodePullAroundReq(std::int64_t messageID, std::int32_t span) {
    Bytes out;
    BinlogCodec::appendInt64(out, messageID);
    BinlogCodec::appendInt32(out, span);
    return out;
}

std::vector<PulledMessage> decodePullHistoryResp(ByteView data) {
    return decodeWrapped("PullHistoryResp", [&] {
        BinlogReader reader(data);
        const std::uint64_t count = readCount(reader);
        std::vector<PulledMessage> messages;
        // Nine fields, the smallest of which take one byte each.
        reserveForCount(messages, count, reader, 9);
        for (std::uint64_t i = 0; i < count; ++i) {
            PulledMessage m;
            m.messageID = reader.readVarint();
            m.seq = reader.readVarint();
            m.senderID = reader.readVarint();
            m.sentAt = readDate(reader);
            m.msgType = readInt32(reader);
            m.payload = reader.readBytes();
            m.recalled = readFlag(reader);
            const std::int64_t editedMs = reader.readVarint();
            if (editedMs > 0) m.editedAt = Date::fromMilliseconds(editedMs);
            const std::int64_t replyTo = reader.readVarint();
            if (replyTo > 0) m.replyToMessageID = replyTo;
            messages.push_back(std::move(m));
        }
        return messages;
    });
}

Bytes encodeMarkReadReq(std::int64_t conversationID, std::int64_t upToSeq) {
    Bytes out;
    BinlogCodec::appendInt64(out, conversationID);
    BinlogCodec::appendInt64(out, upToSeq);
    return out;
}

std::vector<ConvSummary> decodeConvListResp(ByteView data) {
    BinlogReader reader(data);
    const std::uint64_t count = readCount(reader);
    std::vector<ConvSummary> list;
    reserveForCount(list, count, reader, 16);
    for (std::uint64_t i = 0; i < count; ++i) {
        ConvSummary c;
        c.conversationID = reader.readVarint();
        c.title = reader.readString();
        c.peerUserID = reader.readVarint();
        c.isGroup = readFlag(reader);
        c.displayKind = readInt32(reader);
        c.groupID = reader.readVarint();
        c.preview = reader.readString();
        c.memberCount = readInt32(reader);
        c.avatarKey = reader.readString();
        c.lastMessageAt = readDate(reader);
        c.lastMessageSeq = reader.readVarint();
        c.unreadCount = readInt32(reader);
        c.isPinned = readFlag(reader);
        c.isMuted = readFlag(reader);
        c.isHidden = readFlag(reader);
        c.clearedUntilSeq = reader.readVarint();
        list.push_back(std::move(c));
    }
    return list;
}

Bytes encodeCreateDmReq(std::int64_t peerUserID) { return BinlogCodec::encodeInt64(peerUserID); }

std::int64_t decodeCreateDmResp(ByteView data) {
    BinlogReader reader(data);
    return reader.readVarint();
}

} // namespace zuno::api

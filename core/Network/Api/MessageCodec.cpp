/*
 * Builds the request bodies of the message and conversation calls and reads their replies. Fields
 * carry no names or tags, so each encoder's append order and each decoder's read order is the wire
 * format and must change together with the other end. List replies go through readList, which is
 * given the smallest size an element can have and a function that reads one element.
 */
#include "core/Network/Api/MessageCodec.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiDecoding.hpp"

namespace zuno::api {

// A single value needs no buffer of its own: the body is just the encoded id.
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
    // The whole read runs inside decodeWrapped, which puts the reply's name on a reader error;
    // reads moved out of the lambda would lose that.
    return decodeWrapped("PullHistoryResp", data, [](BinlogReader& reader) {
        // Nine fields, the smallest of which take one byte each.
        return readList(reader, 9, [](BinlogReader& in) {
            PulledMessage m;
            m.messageID = in.readVarint();
            m.seq = in.readVarint();
            m.senderID = in.readVarint();
            m.sentAt = readDate(in);
            m.msgType = readInt32(in);
            m.payload = in.readBytes();
            m.recalled = readFlag(in);
            const std::int64_t editedMs = in.readVarint();
            // The wire always has this field, with zero for a message never edited. Values of 0 or
            // below leave `editedAt` unset, so an unedited message is not shown as edited in 1970.
            if (editedMs > 0) m.editedAt = Date::fromMilliseconds(editedMs);
            const std::int64_t replyTo = in.readVarint();
            // Same convention: 0 means the message answers no other, and the field must be read
            // even then to keep the position right.
            if (replyTo > 0) m.replyToMessageID = replyTo;
            return m;
        });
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
    // Sixteen is the number of fields read below, at one byte each at the least; adding or
    // dropping a field changes this number too.
    return readList(reader, 16, [](BinlogReader& in) {
        ConvSummary c;
        c.conversationID = in.readVarint();
        c.title = in.readString();
        c.peerUserID = in.readVarint();
        c.isGroup = readFlag(in);
        c.displayKind = readInt32(in);
        c.groupID = in.readVarint();
        c.preview = in.readString();
        c.memberCount = readInt32(in);
        c.avatarKey = in.readString();
        c.lastMessageAt = readDate(in);
        c.lastMessageSeq = in.readVarint();
        c.unreadCount = readInt32(in);
        c.isPinned = readFlag(in);
        c.isMuted = readFlag(in);
        c.isHidden = readFlag(in);
        c.clearedUntilSeq = in.readVarint();
        return c;
    });
}

Bytes encodeCreateDmReq(std::int64_t peerUserID) { return BinlogCodec::encodeInt64(peerUserID); }

// The reply is one bare number. As in decodeConvListResp, a reader error reaches the caller
// unwrapped.
std::int64_t decodeCreateDmResp(ByteView data) {
    BinlogReader reader(data);
    return reader.readVarint();
}

} // namespace zuno::api

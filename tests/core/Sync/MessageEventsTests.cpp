/*
 * Checks how push frames become binlog events and how send drafts and errors become reconciler
 * payload bytes. The topic string is the source of an event's conversation ID, so the frame
 * conversion depends on the parser tested before it. The payload tests build on one optimistic
 * encoding: the committed and failed forms must be those same bytes with a tail appended. The last
 * test covers the code and text pair that a failed tail carries.
 */
#include <gtest/gtest.h>

#include "core/Messaging/BinlogEvent.hpp"
#include "core/Messaging/ReconcilerPayloadCodec.hpp"

using namespace zuno;

namespace {

SendDraft abcDraft() { return SendDraft("abc", 5, "hi", std::nullopt, std::nullopt); }

} // namespace

TEST(ConversationTopic, ParsesOnlyConvPrefixAndStrictDecimal) {
    struct Case {
        std::string topic;
        std::optional<std::int64_t> id;
    };
    // One leading sign of either kind is accepted; blanks, stray characters and a second sign are
    // not. INT64_MAX + 1 yields no ID instead of being clamped or wrapped.
    const std::vector<Case> cases = {
        {"conv:42", 42},
        {"conv:-7", -7},
        {"conv:+7", 7},
        {"conv:0", 0},
        {"conv:9223372036854775807", INT64_MAX},
        {"conv:-9223372036854775808", INT64_MIN},
        {"conv:9223372036854775808", std::nullopt},
        {"conv:", std::nullopt},
        {"conv: 42", std::nullopt},
        {"conv:42 ", std::nullopt},
        {"conv:4x2", std::nullopt},
        {"conv:+-7", std::nullopt},
        {"conv:+", std::nullopt},
        {"room:42", std::nullopt},
        {"CONV:42", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BinlogEvent::parseConversationID(c.topic), c.id) << c.topic;
    EXPECT_EQ(BinlogEvent::topicFor(-3), "conv:-3");
}

TEST(ServerPushFrame, ConvertsWithConversationFromTopic) {
    ServerPushFrame frame{"conv:12", BinlogFrameType::messageEdited, {1, 2}, 9, Date(3.5), 77, std::string("c")};
    auto event = frame.asBinlogEvent();
    EXPECT_EQ(event, (BinlogEvent{"conv:12", BinlogFrameType::messageEdited, {1, 2}, 9, Date(3.5), 77,
                                  std::string("c"), 12}));
    // A topic of another kind does not make the conversion fail: the event keeps the topic and has
    // no conversation ID.
    frame.topic = "group:12";
    EXPECT_EQ(frame.asBinlogEvent().conversationID, std::nullopt);
    EXPECT_EQ(frame.asBinlogEvent().topic, "group:12");
}

TEST(BinlogFrameType, RawValuesRoundTripCaseSensitively) {
    // The cast needs the enumerators to run without holes from 0 to announce; one placed after
    // announce would not be visited.
    for (int i = 0; i <= static_cast<int>(BinlogFrameType::announce); ++i) {
        auto t = static_cast<BinlogFrameType>(i);
        EXPECT_EQ(binlogFrameTypeFromRawValue(binlogFrameTypeRawValue(t)), t);
    }
    EXPECT_EQ(binlogFrameTypeFromRawValue("messageRead"), BinlogFrameType::messageRead);
    EXPECT_EQ(binlogFrameTypeFromRawValue("MessageRead"), std::nullopt);
    EXPECT_EQ(binlogFrameTypeFromRawValue("message_read"), std::nullopt);
    EXPECT_EQ(binlogFrameTypeRawValue(BinlogFrameType::conversationUpdated), "conversationUpdated");
}

TEST(ReconcilerPayloadCodec, WorkedExampleBytes) {
    const auto draft = abcDraft();
    // Length 3 and "abc", then 5 zigzagged to 0a, length 2 and "hi", and a zero byte for each of
    // the two absent options.
    const Bytes optimistic = fromHex("03616263 0a 026869 00 00");
    EXPECT_EQ(ReconcilerPayloadCodec::encodeOptimistic(draft), optimistic);

    Bytes committed = optimistic;
    // 300 zigzags to 600, the varint d8 04; 7 becomes 0e; 1.5 seconds is 1500 milliseconds,
    // zigzagged to 3000 and written b8 17.
    for (auto b : fromHex("d804 0e b817")) committed.push_back(b);
    EXPECT_EQ(ReconcilerPayloadCodec::encodeCommitted(draft, 300, 7, Date(1.5)), committed);

    Bytes failed = optimistic;
    // Code 504 zigzags to 1008, or f0 07, and 0c is the length of the 12 bytes of "timeout:30.0".
    for (auto b : fromHex("f007 0c 74696d656f75743a33302e30")) failed.push_back(b);
    EXPECT_EQ(ReconcilerPayloadCodec::encodeFailed(draft, ZunoError::timeout(30)), failed);
}

TEST(ReconcilerPayloadCodec, OptionalFieldsAndUtf8Lengths) {
    // Parent 0 and no parent write the same bytes; an empty text is the single byte 00.
    SendDraft withZeroParent("x", 1, "", 0, 0);
    SendDraft without("x", 1, "", std::nullopt, std::nullopt);
    EXPECT_EQ(ReconcilerPayloadCodec::encodeOptimistic(withZeroParent), ReconcilerPayloadCodec::encodeOptimistic(without));
    EXPECT_EQ(ReconcilerPayloadCodec::encodeOptimistic(without), fromHex("0178 02 00 00 00"));

    // "你好" is six UTF-8 bytes; parent -1 and burn 10 are zigzagged.
    SendDraft chinese("i", -1, "你好", -1, 10);
    EXPECT_EQ(ReconcilerPayloadCodec::encodeOptimistic(chinese), fromHex("0169 01 06e4bda0e5a5bd 01 14"));
    // Media fields are not written.
    SendDraft media("i", -1, "你好", -1, 10, Bytes{9, 9}, 2);
    EXPECT_EQ(ReconcilerPayloadCodec::encodeOptimistic(media), ReconcilerPayloadCodec::encodeOptimistic(chinese));
}

TEST(ReconcilerPayloadCodec, ErrorTags) {
    struct Case {
        ZunoError error;
        std::int32_t code;
        std::string text;
    };
    // Server text stands without a kind prefix, unlike the other errors, and a whole number of
    // seconds still gets a fraction: 30 gives "30.0".
    const std::vector<Case> cases = {
        {ZunoError::network(""), 0, "network:"},
        {ZunoError::network("reset"), 0, "network:reset"},
        {ZunoError::auth(AuthError::tokenInvalid()), 401, "auth:tokenInvalid"},
        {ZunoError::auth(AuthError::sessionReplaced()), 401, "auth:sessionReplaced"},
        {ZunoError::auth(AuthError::accountConflict("m", "n", "p")), 401,
         "auth:accountConflict(mergeToken: \"m\", nickname: \"n\", provider: \"p\")"},
        {ZunoError::server(409, "conflict"), 409, "conflict"},
        {ZunoError::payload("bad"), 422, "payload:bad"},
        {ZunoError::timeout(30), 504, "timeout:30.0"},
        {ZunoError::timeout(2.5), 504, "timeout:2.5"},
        {ZunoError::timeout(0.1), 504, "timeout:0.1"},
    };
    for (const auto& c : cases) {
        auto [code, text] = ReconcilerPayloadCodec::errorTag(c.error);
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(text, c.text);
    }
    // A server code beyond 32 bits must not wrap into another code.
    EXPECT_EQ(ReconcilerPayloadCodec::errorTag(ZunoError::server(1LL << 40, "x")).first, INT32_MAX);
}

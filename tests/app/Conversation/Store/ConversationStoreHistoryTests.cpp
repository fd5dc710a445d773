// History pages and their conversion, and the reconciler events the store applies only under the
// legacy switch.
#include <gtest/gtest.h>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Messaging/BinlogEvent.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Network/Api/MediaPayloadCodec.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

namespace zuno {
namespace {

using namespace convtest;

// Scripts history pages and reconciler events, feeds them to a conversation store, and checks the
// rows, connection state, server calls and log lines that result. In the history tests a page is
// placed on the scripted server first, then a fetch turns it into rows, and the cursor the store
// asked with is read back from the recorded calls. The event test needs no server: frames built by
// the two helpers go straight into the store, whose answer depends on an environment value. The
// order of steps matters within a test, since later steps build on the rows, cursor and connection
// state left by earlier ones.
Bytes photoPayload(Bytes thumb) {
    return api::encodePhotoMediaPayload(2, {{PhotoSizeOutput{"m", Bytes(40), 100, 80}, ChunkedUploadResult{"obj-m", "", {}}}},
                                        Bytes(32, 1), thumb);
}

class ConversationStoreHistory : public ::testing::Test, public StoreFixture {
protected:
    // GoogleTest builds a new fixture object for each test, so recorded calls, the scripted page
    // and a set failure never carry over from one test to the next.
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
};

TEST_F(ConversationStoreHistory, PulledRowsBecomeMessagesByTheirPayload) {
    // The recall flag has to win over a perfectly readable payload: "gone" must not reach the
    // row's text, while seq, edit date and reply id are still carried over.
    auto recalled = pulled(10, 1, 8, bytesOf("gone"));
    recalled.recalled = true;
    recalled.editedAt = Date(77);
    recalled.replyToMessageID = 3;
    // These bytes are not valid UTF-8: 0xF1 opens a four-byte sequence, but 0x02 cannot continue
    // one. The decrypt script returns them unchanged, so the store has to notice by itself that
    // they are no text.
    const Bytes sealed{0xF1, 0x02, 0x9C, 0x11, 0x00, 0xE7, 0x88, 0x05, 0x81, 0xFF, 0x13, 0x42};
    // The page is in rising seq order and the checks below address rows by position, so a new row
    // belongs at the end or every later index shifts.
    server->historyPage = {
        recalled,
        pulled(11, 2, 7, bytesOf("你好")),
        pulled(12, 3, 8, sealed),
        pulled(13, 4, 8, photoPayload({})),
        pulled(14, 5, 8, photoPayload(Bytes{9, 9})),
        pulled(15, 6, 8, api::encodeVoiceMediaPayload("voice-ref", Bytes(32, 2), 400, 1000), 4),
        pulled(16, 7, 8, api::encodeVoiceMediaPayload("voice-ref", Bytes(32, 2), 65000, 1000), 4),
        pulled(17, 8, 8, api::encodeDocumentMediaPayload("doc-ref", Bytes(32, 3), "a.pdf", "application/pdf", 2048), 9),
        pulled(18, 9, 8, api::encodeLocationPayload(35.6812, 139.7671, "", "丸之内"), 11),
        pulled(19, 10, 8, api::encodeLocationPayload(35.6812, 139.7671, "东京站", "丸之内"), 11),
        pulled(20, 11, 8, bytesOf("not text"), 6),
    };
    // The payload of row 11 arrives sealed and opens; row 12's box does not open.
    server->decrypt = [](std::int64_t, const Bytes& payload) { return payload == bytesOf("你好") ? bytesOf("你好，明天见") : payload; };
    auto store = makeStore(std::nullopt, std::nullopt, server);
    // The user id 7 decides ownership: row 11 is the one pulled with 7 and must come out as the
    // user's own, while the rows pulled with 8 belong to someone else.
    store->attach(server, 7, nullptr);
    run(store->fetchHistory(42));

    const auto rows = store->visibleMessages(42);
    // Fatal on purpose, because the indexing that follows would run past the end of a shorter
    // list.
    ASSERT_EQ(rows.size(), 11u);
    const auto& r = rows[0];
    EXPECT_EQ(r.kind, MessageKind::system);
    EXPECT_EQ(r.text, "消息已撤回");
    EXPECT_EQ(r.owner, MessageOwner::other);
    EXPECT_EQ(r.seq, 1);
    EXPECT_EQ(r.editedAt, Date(77));
    EXPECT_EQ(r.replyToMessageID, 3);

    EXPECT_EQ(rows[1].text, "你好，明天见");
    EXPECT_EQ(rows[1].owner, MessageOwner::mine);
    EXPECT_EQ(rows[1].status, MessageStatus::delivered) << "every pulled row, the user's own included";
    EXPECT_EQ(rows[2].text, "[加密消息]") << "a box that does not open never shows as text";

    EXPECT_EQ(rows[3].kind, MessageKind::photo);
    EXPECT_EQ(rows[3].text, "[图片]");
    ASSERT_TRUE(rows[3].photoSizes);
    EXPECT_EQ(rows[3].photoSizes->at(0).objectRef, "obj-m");
    // An empty thumbnail in the payload becomes an absent one, not an empty byte string; the next
    // row shows that a thumbnail with bytes is kept.
    EXPECT_FALSE(rows[3].photoStrippedThumb);
    EXPECT_EQ(rows[4].photoStrippedThumb, (Bytes{9, 9}));

    EXPECT_EQ(rows[5].kind, MessageKind::voice);
    // The label and the stored duration differ for short clips: 400 ms is shown as 0:01 while the
    // field keeps 400. At 65000 ms the label is 65 seconds as minutes and seconds, 1:05.
    EXPECT_EQ(rows[5].text, "0:01") << "one second at least";
    EXPECT_EQ(rows[5].voiceObjectRef, "voice-ref");
    EXPECT_EQ(rows[5].voiceDurationMs, 400);
    EXPECT_EQ(rows[6].text, "1:05");

    EXPECT_EQ(rows[7].kind, MessageKind::document);
    EXPECT_EQ(rows[7].text, "[文件]");
    EXPECT_EQ(rows[7].documentFilename, "a.pdf");
    EXPECT_EQ(rows[7].documentByteSize, 2048);
    EXPECT_EQ(rows[7].documentMime, "application/pdf");
    EXPECT_EQ(rows[7].documentObjectRef, "doc-ref");

    EXPECT_EQ(rows[8].kind, MessageKind::location);
    // With an empty title the generic label stands in and the address stays in its own field only.
    // When a title is present, as in the next row, it becomes the text.
    EXPECT_EQ(rows[8].text, "[位置]");
    EXPECT_NEAR(*rows[8].locationLat, 35.6812, 1e-6);
    EXPECT_EQ(rows[8].locationAddress, "丸之内");
    EXPECT_EQ(rows[9].text, "东京站");

    EXPECT_EQ(rows[10].text, "[无法显示的消息]") << "a readable body of a type this app does not know is not shown as text";
    EXPECT_TRUE(store->connectionState().is<ChatConnectionState::Online>());
    EXPECT_EQ(server->calls[0], (ScriptedServer::Call{"pullHistory", 42, 0, "50"}));
}

TEST_F(ConversationStoreHistory, APlacesWordsAndAFilesNameAreCutLikeAText) {
    std::string longWords;
    // Each character takes three bytes in UTF-8, so the string is 18000 bytes long.
    for (int i = 0; i < 6000; ++i) longWords += "长";
    // The expected value comes from the function that cuts ordinary texts, so this test holds no
    // limit of its own and follows that function if the limit changes.
    const std::string cut = MessageDisplayText::shownText(longWords);
    // Without this check the comparisons below would also pass if nothing were cut at all.
    ASSERT_LT(cut.size(), longWords.size());
    server->historyPage = {
        pulled(30, 1, 8, api::encodeLocationPayload(35.6812, 139.7671, longWords, longWords), 11),
        pulled(31, 2, 8, api::encodeDocumentMediaPayload("doc-ref", Bytes(32, 3), longWords, "application/pdf", 2048), 9),
        pulled(32, 3, 8, api::encodeLocationPayload(35.6812, 139.7671, "东京站", "丸之内"), 11),
    };
    auto store = makeStore(std::nullopt, std::nullopt, server);
    store->attach(server, 7, nullptr);
    run(store->fetchHistory(42));
    const auto rows = store->visibleMessages(42);
    ASSERT_EQ(rows.size(), 3u);
    // (Compared whole, never printed whole.)
    EXPECT_TRUE(rows[0].text == cut);
    EXPECT_TRUE(rows[0].locationTitle == cut);
    EXPECT_TRUE(rows[0].locationAddress == cut);
    EXPECT_TRUE(rows[1].documentFilename == cut);
    EXPECT_EQ(rows[2].locationTitle, "东京站") << "short words stay as they are";
    EXPECT_EQ(rows[2].locationAddress, "丸之内");
}

TEST_F(ConversationStoreHistory, PagesMoveTheCursorDownOnlyAndSkipLoadedRows) {
    auto store = makeStore(std::nullopt, std::nullopt, server);
    // Zero and negative conversation ids must be turned away before any request is made.
    for (std::int64_t id : {0, -1}) run(store->fetchHistory(id));
    EXPECT_TRUE(server->calls.empty());

    server->historyPage = {pulled(30, 30, 8, bytesOf("a")), pulled(31, 31, 8, bytesOf("b"))};
    // The first older page of a conversation without a cursor asks for the newest page.
    run(store->fetchOlderHistory(42));
    EXPECT_EQ(server->calls.back().b, 0);
    // Row 30 comes again with other words. The list must keep the first text, "a", and the new row
    // 20 must be placed ahead of the loaded ones.
    server->historyPage = {pulled(20, 20, 8, bytesOf("c")), pulled(30, 30, 8, bytesOf("a again"))};
    run(store->fetchOlderHistory(42));
    EXPECT_EQ(server->calls.back().b, 30);
    EXPECT_EQ(texts(store->visibleMessages(42)), (std::vector<std::string>{"c", "a", "b"})) << "loaded rows are skipped";
    // A page above the cursor does not raise it.
    server->historyPage = {pulled(40, 40, 8, bytesOf("d"))};
    // Two fetches are needed: the first takes in the page with row 40, and only the cursor sent by
    // the second shows whether that page moved it. It must still be 20.
    run(store->fetchOlderHistory(42));
    run(store->fetchOlderHistory(42));
    EXPECT_EQ(server->calls.back().b, 20);
    // An empty older page changes nothing, not even the connection state.
    store->noteConnectionFailure("x");
    server->historyPage.clear();
    run(store->fetchOlderHistory(42));
    EXPECT_EQ(store->connectionState(), ChatConnectionState::syncFailed("x"));
    // An empty newest page still means the connection works.
    run(store->fetchHistory(42));
    EXPECT_TRUE(store->connectionState().is<ChatConnectionState::Online>());

    test::LogCapture logs;
    server->failAll = ZunoError::timeout(30);
    // This snapshot shows that neither failing fetch adds, drops or alters a row.
    const auto before = store->messages();
    run(store->fetchHistory(42));
    EXPECT_EQ(store->connectionState(), ChatConnectionState::syncFailed("消息同步失败，请稍后重试"));
    run(store->fetchOlderHistory(42));
    EXPECT_EQ(store->connectionState(), ChatConnectionState::syncFailed("历史消息同步失败，请稍后重试"));
    EXPECT_EQ(store->messages(), before);
    EXPECT_EQ(logs.countStartingWith("[UITEST] fetchHistory failed: "), 1u);
    EXPECT_EQ(logs.countStartingWith("[UITEST] fetchOlderHistory failed: "), 1u);
}

// The conversation id goes in twice, as the stream key "conv:<id>" and as a field. The fixed
// Date(500) is what the edit check later expects as the edit time.
BinlogEvent event(BinlogFrameType type, std::int64_t conversation, std::optional<std::int64_t> messageID,
                  std::optional<std::string> clientMsgID, Bytes payload = {}, std::int64_t seq = 0) {
    return BinlogEvent{"conv:" + std::to_string(conversation), type, std::move(payload), seq, Date(500), messageID,
                       std::move(clientMsgID), conversation};
}

// The order of the appends is the wire order that decodeOptimisticPayload reads: client id,
// conversation, text, parent, and a last number left at 0. A zero in either of the last two
// decodes as absent.
Bytes optimisticPayload(const std::string& cid, std::int64_t conv, const std::string& text, std::int64_t parent) {
    Bytes b;
    BinlogCodec::appendString(b, cid);
    BinlogCodec::appendVarint(b, conv);
    BinlogCodec::appendString(b, text);
    BinlogCodec::appendVarint(b, parent);
    BinlogCodec::appendVarint(b, 0);
    return b;
}

TEST_F(ConversationStoreHistory, EventsApplyOnlyUnderTheLegacySwitch) {
    test::LogCapture logs;
    auto store = makeStore(std::vector<ConversationSummary>{directRow(10, "Bob", 2)});
    // Starting offline makes an ignored event visible, since an applied one would leave the store
    // online.
    store->setConnectionState(ChatConnectionState::offline());
    // The empty string stands for a variable that is not set at all. It has to come first, because
    // a value once placed in the environment stays there for the later rounds.
    for (const char* value : {"", "true", "0"}) {
        if (*value) environment["ZUNORA_ALLOW_LEGACY_UI_EVENT_APPLY"] = value;
        store->apply(event(BinlogFrameType::messageSent, 10, 900, std::nullopt, bytesOf("hi"), 3));
    }
    EXPECT_EQ(findMessage(*store, 900), nullptr);
    EXPECT_TRUE(store->connectionState().is<ChatConnectionState::Offline>());
    EXPECT_EQ(logs.countStartingWith("[ConversationStore] legacy apply(event:) ignored outside explicit legacy test mode "
                                     "frameType=messageSent"),
              3u);

    // Only the exact value "1" opens the switch. The store was built before this assignment, so it
    // has to look the value up when an event is applied, not at construction.
    environment["ZUNORA_ALLOW_LEGACY_UI_EVENT_APPLY"] = "1";
    // Sending, then sent with the server's id: one row, now the server's.
    store->applyReplay({textRow(5, 10, "parent")});
    const auto sending = optimisticPayload("CID-1", 10, "draft", 5);
    store->apply(event(BinlogFrameType::messageSending, 10, std::nullopt, "CID-1", sending));
    // The same event is applied twice to show that the client id prevents a second row: the count
    // is two, the parent and one optimistic row.
    store->apply(event(BinlogFrameType::messageSending, 10, std::nullopt, "CID-1", sending));
    ASSERT_EQ(store->visibleMessages(10).size(), 2u);
    // A copy, not a reference: its id is still needed after the sent event has removed that row.
    const auto optimistic = store->visibleMessages(10).back();
    EXPECT_EQ(optimistic.status, MessageStatus::sending);
    EXPECT_EQ(optimistic.replyPreview, "parent");
    EXPECT_TRUE(store->connectionState().is<ChatConnectionState::Online>()) << "the bracket ends online";
    store->apply(event(BinlogFrameType::messageSent, 10, 901, "CID-1", bytesOf("draft"), 7));
    EXPECT_EQ(findMessage(*store, optimistic.id), nullptr);
    EXPECT_EQ(findMessage(*store, 901)->status, MessageStatus::sent);
    EXPECT_EQ(findMessage(*store, 901)->seq, 7);
    // The search index must follow the change of id, or a hit would lead to a row that no longer
    // exists.
    EXPECT_EQ(store->fts().search("draft")[0].objectID, 901);
    EXPECT_TRUE(logs.contains("[UITEST] store.applyMessageSent mid=901 cid=CID-1 conv=10 payload_bytes=5"));

    // An incoming message, even one of the user's own, is another's delivered row; seen ids add nothing.
    store->apply(event(BinlogFrameType::messageSent, 10, 902, std::nullopt, bytesOf("incoming"), 8));
    EXPECT_EQ(findMessage(*store, 902)->owner, MessageOwner::other);
    EXPECT_EQ(findMessage(*store, 902)->status, MessageStatus::delivered);
    EXPECT_EQ(findConversation(*store, 10)->preview, "incoming");
    store->apply(event(BinlogFrameType::messageSent, 10, 902, std::nullopt, bytesOf("changed"), 8));
    EXPECT_EQ(findMessage(*store, 902)->text, "incoming");

    // A failed send.
    store->apply(event(BinlogFrameType::messageSending, 10, std::nullopt, "CID-2", optimisticPayload("CID-2", 10, "lost", 0)));
    const auto lost = store->visibleMessages(10).back();
    // There is no server id in this event, so the client id alone has to find the row.
    store->apply(event(BinlogFrameType::messageFailed, 10, std::nullopt, "CID-2"));
    EXPECT_EQ(findMessage(*store, lost.id)->status, MessageStatus::failed);
    EXPECT_EQ(store->connectionState(), ChatConnectionState::syncFailed("消息发送失败，请检查网络后重试"));

    // Recall, edit and read.
    store->apply(event(BinlogFrameType::messageEdited, 10, 901, std::nullopt, bytesOf("edited")));
    EXPECT_EQ(findMessage(*store, 901)->text, "edited");
    EXPECT_EQ(findMessage(*store, 901)->editedAt, Date(500));
    store->apply(event(BinlogFrameType::messageEdited, 10, 901, std::nullopt, {}));
    EXPECT_EQ(findMessage(*store, 901)->text, "edited") << "an empty payload keeps the text";
    EXPECT_FALSE(logs.contains("preview=edited")) << "edited text is content: only its size is logged";
    store->apply(event(BinlogFrameType::messageRecalled, 10, 902, std::nullopt));
    EXPECT_EQ(findMessage(*store, 902)->text, "消息已撤回");
    // A recall for an unknown id must be harmless and is only noted in the log.
    store->apply(event(BinlogFrameType::messageRecalled, 10, 12345, std::nullopt));
    EXPECT_TRUE(logs.contains("[UITEST] store.applyMessageRecalled mid=12345 localMatch=false"));

    // Each row tests one limit of the read event at seq 10 in chat 10: seq 9 is covered, 11 lies
    // above it, 0 means no place on the server yet, and the last row has a low seq but sits in
    // chat 11.
    store->applyReplay({textRow(-50, 10, "mine seq 0", MessageOwner::mine, MessageStatus::sent, 0),
                        textRow(950, 10, "mine 9", MessageOwner::mine, MessageStatus::sent, 9),
                        textRow(951, 10, "mine 11", MessageOwner::mine, MessageStatus::sent, 11),
                        textRow(952, 11, "other chat", MessageOwner::mine, MessageStatus::sent, 2)});
    // The event's seq field carries the read position. Row 901 with seq 7 turns read as well,
    // while the failed row and the other person's 902 keep their status.
    store->apply(event(BinlogFrameType::messageRead, 10, std::nullopt, std::nullopt, {}, 10));
    EXPECT_EQ(findMessage(*store, 950)->status, MessageStatus::read);
    EXPECT_EQ(findMessage(*store, 901)->status, MessageStatus::read);
    EXPECT_EQ(findMessage(*store, 951)->status, MessageStatus::sent);
    EXPECT_EQ(findMessage(*store, -50)->status, MessageStatus::sent);
    EXPECT_EQ(findMessage(*store, lost.id)->status, MessageStatus::failed);
    EXPECT_EQ(findMessage(*store, 952)->status, MessageStatus::sent);
    EXPECT_EQ(findMessage(*store, 902)->status, MessageStatus::delivered);

    // An empty payload gives no result instead of a draft with empty fields.
    EXPECT_FALSE(ConversationStore::decodeOptimisticPayload({}));
    const auto decoded = ConversationStore::decodeOptimisticPayload(optimisticPayload("C", 3, "t", 0));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->parentMessageID);
    EXPECT_FALSE(decoded->burnAfterReadSecs);
}

} // namespace
} // namespace zuno

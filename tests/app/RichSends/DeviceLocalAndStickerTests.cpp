// Rows kept on this device (contact cards, call records, stickers, screenshot notices), the
// sticker library and image search: nothing of it reaches the server.
#include <gtest/gtest.h>

#include "tests/app/Bubbles/BubbleFixtures.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

namespace zuno {
namespace {

using namespace convtest;

// Each test starts online with one direct conversation, 7, and no messages. The scripted server is
// kept beside the store so a test can check at the end that no call reached it.
class DeviceLocalRows : public ::testing::Test, public StoreFixture {
protected:
    void SetUp() override {
        server = std::make_shared<ScriptedServer>();
        store = makeStore(std::vector<ConversationSummary>{directRow(7, "Bob", 2)}, std::vector<ChatMessage>{}, server);
        store->setConnectionState(ChatConnectionState::online());
    }
    // Reduces a list of stickers to its ids in the same order, so a comparison checks both the
    // members and their order.
    std::vector<std::string> ids(const std::vector<StickerAsset>& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s.id);
        return out;
    }
    std::shared_ptr<ScriptedServer> server;
    std::shared_ptr<ConversationStore> store;
};

TEST_F(DeviceLocalRows, CardsCallsAndStickersStayOnTheDeviceMarkedLocal) {
    const auto card = store->sendContactCard(ChatParticipant{5, "Carol", "user_5"}, 7);
    EXPECT_EQ(card.kind, MessageKind::contact);
    EXPECT_EQ(card.text, "Carol");
    EXPECT_EQ(findConversation(*store, 7)->preview, "仅本机: [名片] Carol");
    EXPECT_EQ(*findMessage(*store, card.id), card) << "the returned row is the one in the list";

    struct Call {
        bool video;
        MessageKind kind;
        const char* text;
        const char* preview;
    };
    for (auto c : {Call{true, MessageKind::video, "视频通话 00:00", "仅本机: [视频通话]"},
                   Call{false, MessageKind::voice, "语音通话 00:00", "仅本机: [语音通话]"}}) {
        // The connection is dropped before each record, so the sent status below cannot come from
        // being online. Nothing reconnects inside the loop, so the store is still offline for the
        // card and the sticker that follow.
        store->simulateConnectionLoss();
        const auto call = store->sendCallRecord(c.video, 7);
        EXPECT_EQ(call.kind, c.kind);
        EXPECT_EQ(call.text, c.text);
        EXPECT_EQ(call.status, MessageStatus::sent) << "a call record is sent even offline";
        EXPECT_EQ(findConversation(*store, 7)->preview, c.preview);
    }
    // Offline, a card waits as queued, where a call record is sent at once. The empty name also
    // shows how the preview is built: the tag and its space stay, with nothing after them.
    const auto queuedCard = store->sendContactCard(ChatParticipant{6, "", "user_6"}, 7);
    EXPECT_EQ(queuedCard.status, MessageStatus::queued);
    EXPECT_EQ(findConversation(*store, 7)->preview, "仅本机: [名片] ");

    const auto sticker = store->sendSticker(std::string("收到"), 7);
    EXPECT_EQ(sticker.kind, MessageKind::sticker);
    EXPECT_EQ(findConversation(*store, 7)->preview, "仅本机: [贴纸]");

    // Covers the five rows made above: two cards, two call records and one sticker. The signature
    // in the message tells which row failed.
    for (const auto& m : store->visibleMessages(7)) EXPECT_TRUE(m.deviceLocal) << m.snapshotSignature();
    // Reconnecting is what would flush the queued card, so the check for server calls has to come
    // after it. Before this line the check would say little about queued rows.
    run(store->retryConnection());
    EXPECT_TRUE(server->calls.empty()) << "nothing went to the server";
}

// A row that never left this device never reads as sent: its status line says so, and so does
// the conversation's preview.
TEST_F(DeviceLocalRows, RowsOfThisDeviceOnlyNeverReadAsSent) {
    // This row belongs to conversation 8 and is never put in a store. It is only handed to
    // forwardMessage, which has to make a new device-local row in conversation 7 from a message
    // that arrived as delivered.
    const ChatMessage incomingSticker{.id = 90, .conversationID = 8, .kind = MessageKind::sticker, .owner = MessageOwner::other,
                                      .status = MessageStatus::delivered, .text = "[贴纸]"};
    struct Case {
        const char* what;
        std::function<ChatMessage(ConversationStore&)> make;
        const char* preview;
    };
    // Each case makes its row by a different route, yet the checks in the loop are the same for
    // all of them. A new kind of device-only row can be covered by adding a case here.
    const std::vector<Case> cases = {
        {"contact card", [](ConversationStore& s) { return s.sendContactCard(ChatParticipant{5, "Carol", "user_5"}, 7); },
         "仅本机: [名片] Carol"},
        {"contact card made offline, then flushed",
         [](ConversationStore& s) {
             s.simulateConnectionLoss();
             // This copy is taken while the row is still waiting, before the retry runs. The
             // caller therefore uses only its id and reads the row again from the store.
             const auto row = s.sendContactCard(ChatParticipant{5, "Carol", "user_5"}, 7);
             run(s.retryConnection());
             return row;
         },
         "仅本机: [名片] Carol"},
        {"video call record", [](ConversationStore& s) { return s.sendCallRecord(true, 7); }, "仅本机: [视频通话]"},
        {"voice call record", [](ConversationStore& s) { return s.sendCallRecord(false, 7); }, "仅本机: [语音通话]"},
        {"personal sticker", [](ConversationStore& s) { return s.sendSticker(std::string("收到"), 7); }, "仅本机: [贴纸]"},
        {"forward of a sticker someone sent", [&](ConversationStore& s) { return s.forwardMessage(incomingSticker, 7); },
         "仅本机: [贴纸]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A store per case means each preview can only come from that case's row. All of them
        // share the fixture's server, so the single check after the loop covers every case.
        auto fresh = makeStore(std::vector<ConversationSummary>{directRow(7, "Bob", 2), directRow(8, "Carol", 2)},
                               std::vector<ChatMessage>{}, server);
        fresh->setConnectionState(ChatConnectionState::online());
        const auto made = c.make(*fresh);
        // Read back by id, because the offline case returns a copy from before the flush and the
        // state afterwards is what counts.
        const auto row = *findMessage(*fresh, made.id);
        EXPECT_TRUE(row.deviceLocal);
        EXPECT_EQ(findConversation(*fresh, 7)->preview, c.preview);

        // The stored row is drawn as well, since the flag alone does not show what the user reads.
        // The device-only label must be on screen and the sent label must not.
        auto screen = std::make_shared<bubbletest::BubbleScreen>();
        screen->store = fresh;
        screen->conversation = 7;
        ui::TestHost host(screen);
        EXPECT_TRUE(host.exists(ui::Query::byText("仅本机"))) << host.dump();
        EXPECT_FALSE(host.exists(ui::Query::byText("已发送"))) << host.dump();
    }
    EXPECT_TRUE(server->calls.empty()) << "nothing went to the server";
}

TEST_F(DeviceLocalRows, TheStickerLibraryKeepsItsListsInOrderAndWithinTheirLimits) {
    // Sent three times: three rows, one recent entry.
    for (int i = 0; i < 3; ++i) store->sendSticker(*store->sticker("daily-thanks"), 7);
    EXPECT_EQ(store->visibleMessages(7).size(), 3u);
    EXPECT_EQ(store->recentStickerIDs(), std::vector<std::string>{"daily-thanks"});
    // By title; a name that matches nothing is sent as text without touching the recent list.
    EXPECT_EQ(store->sendSticker(std::string("收到"), 7).text, store->sticker("daily-received")->text);
    // A title sent as plain text resolves to its sticker, and that sticker's id, not the title,
    // goes to the front of the recent list.
    EXPECT_EQ(store->recentStickerIDs().front(), "daily-received");
    EXPECT_EQ(store->sendSticker(std::string("zzz"), 7).text, "zzz");
    // Five sends so far leave two entries: three of one sticker count once, the title adds the
    // second, and the unmatched text adds none.
    EXPECT_EQ(store->recentStickerIDs().size(), 2u);

    // 41 stickers sent: the last 40, newest first.
    std::vector<std::string> made;
    // Makes p0 to p48. Making a candidate already puts it in the library and on the personal list;
    // sending it below is what puts it on the recent list.
    for (int i = 0; i < 49; ++i) made.push_back(store->makePhotoStickerCandidate("p" + std::to_string(i)).id);
    for (const auto& id : made) store->sendSticker(*store->sticker(id), 7);
    // The two daily stickers and these 49 give 51 different ids, so the limit of 40 drops the 11
    // oldest.
    EXPECT_EQ(store->recentStickerIDs().size(), 40u);
    EXPECT_EQ(store->recentStickerIDs().front(), made.back());
    // 49 personal stickers: the first made fell off the personal list but stays findable.
    EXPECT_EQ(store->favoriteStickerIDs().size(), 48u);
    EXPECT_EQ(store->favoriteStickerIDs().front(), made.back());
    EXPECT_TRUE(store->sticker(made.front()));
    // The search covers the whole library, not just the personal list, from which p0 has dropped.
    // The query p0 is no part of p1 to p48, not even of p10, so exactly one sticker matches.
    EXPECT_EQ(ids(store->searchStickers("p0")), std::vector<std::string>{made.front()});

    // Reordering by drag: onto a later cell lands after it, onto an earlier one before it.
    auto fresh = makeStore(std::vector<ConversationSummary>{directRow(7, "Bob", 2)});
    for (auto id : {"daily-received", "daily-thanks", "mood-happy"})
        if (auto s = fresh->sticker(id)) fresh->addStickerToFavorites(*s);
    // The starting order is read back instead of assumed, so the moves below are checked relative
    // to it. The size check guards the indexes and shows that all three ids were found.
    const auto start = fresh->favoriteStickerIDs();
    ASSERT_EQ(start.size(), 3u);
    // With A, B, C as the start, dropping A on C gives B, C, A: the target is a later cell, so A
    // lands behind it.
    fresh->movePersonalSticker(start[0], start[2]);
    EXPECT_EQ(fresh->favoriteStickerIDs(), (std::vector<std::string>{start[1], start[2], start[0]}));
    // An unknown target, or a sticker dropped on itself, must leave B, C, A as it is.
    fresh->movePersonalSticker(start[0], "not-there");
    fresh->movePersonalSticker(start[0], start[0]);
    EXPECT_EQ(fresh->favoriteStickerIDs(), (std::vector<std::string>{start[1], start[2], start[0]}));
    fresh->moveFavoriteStickerToFront(start[0]);
    EXPECT_EQ(fresh->favoriteStickerIDs().front(), start[0]);

    // Deleting an official sticker only unlists it; a personal one leaves the library.
    fresh->deletePersonalSticker(start[0]);
    EXPECT_TRUE(fresh->sticker(start[0]));
    const auto ai = fresh->makeAIStickerCandidate("  ", "cute");
    EXPECT_EQ(ai.title, "AI \u00B7 懂你");
    // Ten characters are cut to eight. Each takes three bytes in UTF-8, so the limit has to count
    // characters; a cut at eight bytes would split the third one.
    EXPECT_EQ(fresh->makeAIStickerCandidate("一二三四五六七八九十", "x").text, "一二三四五六七八");
    EXPECT_EQ(ids(fresh->searchStickers(" ")).size(), ConversationStore::officialStickerAssets().size())
        << "a blank query leaves AI candidates out";
    EXPECT_FALSE(fresh->searchStickers("懂你").empty());
    fresh->deletePersonalSticker(ai.id);
    EXPECT_FALSE(fresh->sticker(ai.id));

    // Saved from messages: a photo twice is one sticker; a known sticker text reuses its sticker.
    const ChatMessage photo{.id = 77, .conversationID = 7, .kind = MessageKind::photo, .text = "[图片]"};
    fresh->addStickerFromMessage(photo);
    fresh->addStickerFromMessage(photo);
    const auto& library = fresh->stickerAssets();
    // The sticker's id carries the message's id, 77, so both saves name the same sticker. Counting
    // shows that the second save did not append a duplicate.
    EXPECT_EQ(std::count_if(library.begin(), library.end(), [](const StickerAsset& s) { return s.id == "saved-photo-77"; }), 1);
    EXPECT_EQ(library.back().id, "saved-photo-77");
    // The size is copied before the next save, and the check after it reads the library again.
    const auto before = library.size();
    // The text matches a sticker the library already has. That one moves to the front of the
    // personal list, and the library does not grow.
    fresh->addStickerFromMessage(ChatMessage{.id = 78, .conversationID = 7, .kind = MessageKind::sticker, .text = "晚安"});
    EXPECT_EQ(fresh->stickerAssets().size(), before);
    EXPECT_EQ(fresh->favoriteStickerIDs().front(), "daily-goodnight");
    EXPECT_TRUE(fresh->stickers("no-such-pack").empty());
}

TEST_F(DeviceLocalRows, ImageSearchAndScreenshotNotices) {
    // All image rows share the same text, so the cases below can tell them apart only by id,
    // conversation, owner, status or kind.
    auto image = [](std::int64_t id, std::int64_t conv, MessageOwner owner, MessageStatus status, MessageKind kind = MessageKind::photo) {
        return ChatMessage{.id = id, .conversationID = conv, .kind = kind, .owner = owner, .status = status, .text = "[图片]"};
    };
    // Row 14 is a text row made with the word "sender". It must stay out of the results when that
    // word is searched, since only photos and albums count.
    store->applyReplay({image(11, 7, MessageOwner::mine, MessageStatus::sent), image(12, 7, MessageOwner::other, MessageStatus::delivered),
                        image(13, 8, MessageOwner::mine, MessageStatus::failed, MessageKind::photoAlbum),
                        textRow(14, 7, "sender")});
    auto found = [&](std::optional<std::int64_t> conv, const std::string& q) {
        std::vector<std::int64_t> out;
        for (const auto& m : store->searchImageMessages(conv, q)) out.push_back(m.id);
        return out;
    };
    struct Case {
        std::optional<std::int64_t> conv;
        const char* query;
        std::vector<std::int64_t> ids;
    };
    // Queries are trimmed and ignore case, and match owner words, status, text and id. Row 12 is
    // found by the other side's word, row 13 by its failed status. Results run from the highest id
    // to the lowest. An empty query lists all images of the given conversation, so row 13, from
    // conversation 8, is missing there.
    for (const auto& c : {Case{std::nullopt, "  SENDER ", {13, 12, 11}}, Case{std::nullopt, "我", {13, 11}},
                          Case{std::nullopt, "对方", {12}}, Case{std::nullopt, "failed", {13}}, Case{7, "图片", {12, 11}},
                          Case{std::nullopt, "12", {12}}, Case{7, "", {12, 11}}})
        EXPECT_EQ(found(c.conv, c.query), c.ids) << c.query;

    // With false as the last argument the notice belongs to the other side and names Bob. The one
    // call must show up in two places: the list of screenshot rows and the end of the
    // conversation.
    store->recordScreenshot("Bob", 7, false);
    ASSERT_EQ(store->screenshotRows().size(), 1u);
    EXPECT_EQ(store->screenshotRows()[0].text, "Bob 截图了");
    EXPECT_EQ(store->screenshotRows()[0].owner, MessageOwner::other);
    EXPECT_EQ(store->visibleMessages(7).back().previewText(), "screenshot_notice:Bob 截图了");
    EXPECT_EQ(findConversation(*store, 7)->preview, "") << "the list's preview stays";
}

// A message expires at its read time plus its lifetime, so it needs both. The four rows cover each
// combination that matters, and the clock is passed in, so nothing here waits.
TEST_F(DeviceLocalRows, BurnAfterReadHidesOnlyMessagesWhoseTimeIsUp) {
    auto burning = [](std::int64_t id, std::optional<std::int64_t> seconds) {
        return ChatMessage{.id = id, .conversationID = 7, .kind = MessageKind::text, .text = "secret " + std::to_string(id),
                           .burnAfterReadSeconds = seconds};
    };
    // Row 1 lives ten seconds and row 2 zero seconds. Row 3 has no lifetime although it is read,
    // and row 4 has one but is never read.
    store->applyReplay({burning(1, 10), burning(2, 0), burning(3, std::nullopt), burning(4, 5)});
    store->readBurnAfterRead(1, Date(1000));
    store->readBurnAfterRead(2, Date(2000)); // read "in the future"
    store->readBurnAfterRead(3, Date(1000));
    // Row 1 was read at 1000, so its time is up at 1010. At 1009.9 it must still be there, and at
    // exactly 1010 it is gone: the limit itself counts as expired.
    store->expireBurnAfterRead(Date(1009.9));
    EXPECT_EQ(store->ftsVisibleIDs("secret"), (std::vector<std::int64_t>{1, 2, 3, 4}));
    store->expireBurnAfterRead(Date(1010));
    // An expired row is marked as deleted, not removed from the store, so it can still be found by
    // id while the text search leaves it out.
    EXPECT_TRUE(findMessage(*store, 1)->locallyDeleted);
    EXPECT_EQ(store->ftsVisibleIDs("secret"), (std::vector<std::int64_t>{2, 3, 4})) << "no lifetime or no read time: never";
    // Row 2 expires the moment it is read, 2000 + 0 = 2000. Before that its read time lay ahead of
    // the clock, which is why it outlived the earlier passes.
    store->expireBurnAfterRead(Date(2000));
    EXPECT_EQ(store->ftsVisibleIDs("secret"), (std::vector<std::int64_t>{3, 4}));
}

} // namespace
} // namespace zuno

/*
 * Checks message bubbles from the choice of content to what the finger does on them. The first
 * tests call plain functions that turn a message into content, a map address or a list of menu
 * items. The rest put messages on a small chat screen, draw it in a test host, and look for nodes
 * by text, symbol or identifier. Actions such as reply or retry come back as lines in the screen's
 * log, such as "reply 42", so a test compares that log instead of following callbacks. The log
 * stays until it is cleared, while a new host draws whatever messages the screen holds at that
 * moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/Conversation/Bubbles/BubbleMenu.hpp"
#include "app/Conversation/Bubbles/MessageContent.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/PlatformServices.hpp"
#include "tests/app/Bubbles/BubbleFixtures.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::bubbletest;
using namespace std::chrono_literals;

namespace {

// Keeps only the titles, in menu order, so a missing, extra or misplaced item shows up in one
// comparison.
std::vector<std::string> titles(const std::vector<BubbleMenuItem>& items) {
    std::vector<std::string> out;
    for (auto& i : items) out.push_back(i.title);
    return out;
}

struct BubbleTest : ::testing::Test, convtest::StoreFixture {
    std::shared_ptr<BubbleScreen> screen = std::make_shared<BubbleScreen>();
    void SetUp() override {
        // The haptics count and the pasteboard are shared by the whole process, so each test
        // starts by emptying them.
        Haptics::reset();
        Pasteboard::general().setString("");
        screen->store = makeStore();
    }
};

} // namespace

TEST(MessageContent, KindAndDataChooseTheContent) {
    using V = MessageContent::View;
    // Takes the message by value and returns the changed copy, so the shared photo and album below
    // stay as they are for the other rows.
    auto with = [](ChatMessage m, const std::function<void(ChatMessage&)>& f) {
        f(m);
        return m;
    };
    struct Case {
        const char* name;
        ChatMessage m;
        // Whether a store is at hand, from which pictures can be fetched.
        bool store;
        V view;
        std::string title, subtitle, icon, text, label;
    };
    const auto photo = message(1, MessageKind::photo);
    const auto album = message(2, MessageKind::photoAlbum);
    // A photo needs a store, and then either a rendition list, which may be empty, or being on its
    // way out. Without a store even local data gives the unavailable card. An album differs: local
    // photos are enough without a store, while a received album needs one to fetch from, and an
    // empty local list counts as having nothing. A document gets its own bubble only when it has a
    // file name.
    const std::vector<Case> cases = {
        {"photo, empty rendition list", with(photo, [](auto& m) { m.photoSizes = std::vector<PhotoSizeRef>{}; }), true, V::photo,
         "", "", "", "", "图片预览"},
        {"photo being sent without data", with(photo, [](auto& m) { m.status = MessageStatus::sending; }), true, V::photo, "", "", "",
         "", "图片预览"},
        {"photo sent without data", photo, true, V::unavailableMedia, "图片不可用", "缺少图片数据", "photo", "", "图片预览"},
        {"photo without store", with(photo, [](auto& m) { m.localPhotoData = png(4, 4); }), false, V::unavailableMedia, "图片不可用",
         "缺少图片数据", "photo", "", "图片预览"},
        {"album with photos", with(album, [](auto& m) { m.localAlbumPhotoData = std::vector<Bytes>{png(2, 2)}; }), false, V::album,
         "", "", "", "", "图片合集预览"},
        {"album with an empty list", with(album, [](auto& m) { m.localAlbumPhotoData = std::vector<Bytes>{}; }), true,
         V::unavailableMedia, "图片合集不可用", "缺少图片数据", "photo.on.rectangle.angled", "", "图片预览"},
        {"received album with a store to fetch from",
         with(album, [](auto& m) { m.albumPhotos = std::vector<AlbumPhotoRef>{{{PhotoSizeRef{"m", "ref", 2, 2, 9, {}}}, {}}}; }), true,
         V::album, "", "", "", "", "图片合集预览"},
        {"received album without a store",
         with(album, [](auto& m) { m.albumPhotos = std::vector<AlbumPhotoRef>{{{PhotoSizeRef{"m", "ref", 2, 2, 9, {}}}, {}}}; }), false,
         V::unavailableMedia, "图片合集不可用", "缺少图片数据", "photo.on.rectangle.angled", "", "图片预览"},
        {"voice", message(3, MessageKind::voice, "5\""), false, V::voice, "", "", "", "", ""},
        {"video", message(4, MessageKind::video), false, V::video, "", "", "", "", ""},
        {"sticker without text", message(5, MessageKind::sticker), false, V::sticker, "", "", "", "贴纸", ""},
        {"sticker", message(5, MessageKind::sticker, "好耶"), false, V::sticker, "", "", "", "好耶", ""},
        {"named document", with(message(6, MessageKind::document), [](auto& m) { m.documentFilename = "a.pdf"; }), false, V::document,
         "", "", "", "", ""},
        {"nameless document", message(6, MessageKind::document), false, V::richCard, "文件", "PDF · 2.4 MB", "doc.text.fill", "", ""},
        {"nameless document with text", message(6, MessageKind::document, "合同"), false, V::richCard, "合同", "PDF · 2.4 MB",
         "doc.text.fill", "", ""},
        {"contact", message(7, MessageKind::contact), false, V::richCard, "名片", "Zuno 联系人", "person.crop.square", "", ""},
        {"link preview", message(8, MessageKind::linkPreview), false, V::richCard, "链接", "网页预览", "link", "", ""},
        {"location without title", message(9, MessageKind::location), false, V::location, "位置", "点击查看地图", "mappin.and.ellipse",
         "", ""},
        {"location with empty title and address",
         with(message(9, MessageKind::location, "text"), [](auto& m) {
             // An empty title is kept as it is and does not fall back to the message text or the
             // default word. An empty address is treated like a missing one and gives the hint to
             // tap.
             m.locationTitle = "";
             m.locationAddress = "";
         }),
         false, V::location, "", "点击查看地图", "mappin.and.ellipse", "", ""},
        {"location with address", with(message(9, MessageKind::location), [](auto& m) { m.locationAddress = "中山东一路"; }), false,
         V::location, "位置", "中山东一路", "mappin.and.ellipse", "", ""},
        {"text", message(10, MessageKind::text, "**hi**"), false, V::text, "", "", "", "**hi**", ""},
        {"burn after read", message(11, MessageKind::burnAfterRead, "secret"), false, V::text, "", "", "", "[阅后即焚消息]", ""},
        {"venue", message(12, MessageKind::venue, "外滩"), false, V::text, "", "", "", "[地点] 外滩", ""},
        {"animation", message(13, MessageKind::animation), false, V::text, "", "", "", "[动画]", ""},
    };
    for (const auto& c : cases) {
        auto got = messageContent(c.m, c.store);
        EXPECT_EQ(got.view, c.view) << c.name;
        EXPECT_EQ(got.title, c.title) << c.name;
        EXPECT_EQ(got.subtitle, c.subtitle) << c.name;
        EXPECT_EQ(got.icon, c.icon) << c.name;
        EXPECT_EQ(got.text, c.text) << c.name;
        EXPECT_EQ(got.accessibilityLabel, c.label) << c.name;
        // The label and the tap go together: a view that opens the media viewer has an
        // accessibility label, and one without a label does not open it. The unavailable cards are
        // among those that open.
        EXPECT_EQ(got.opensMedia, !c.label.empty()) << c.name;
    }
}

// Both coordinates are needed; latitude alone gives no address. The query is the title, or the
// message text when the title is missing, and an empty text still gives an address with an empty
// query.
TEST(MessageContent, LocationOpensItsMapsAddressOnlyWithCoordinates) {
    auto m = message(1, MessageKind::location, "fallback");
    EXPECT_EQ(locationMapsAddress(m), std::nullopt);
    m.locationLat = 31.2304;
    EXPECT_EQ(locationMapsAddress(m), std::nullopt);
    m.locationLng = 121.4737;
    EXPECT_EQ(locationMapsAddress(m), "maps://?ll=31.2304,121.4737&q=fallback");
    m.locationTitle = "Bund";
    EXPECT_EQ(locationMapsAddress(m), "maps://?ll=31.2304,121.4737&q=Bund");
    m.locationTitle = std::nullopt;
    m.text = "";
    EXPECT_EQ(locationMapsAddress(m), "maps://?ll=31.2304,121.4737&q=");
}

TEST(BubbleMenu, ItemsFollowOwnerStatusKindAndFavourite) {
    struct Case {
        const char* name;
        ChatMessage m;
        bool favorite;
        std::vector<std::string> titles;
    };
    auto failed = message(1, MessageKind::text, "hi", MessageOwner::mine, MessageStatus::failed);
    // Copy appears only when there is text. Recall and edit are for one's own messages, and once
    // sending has failed retry stands in their place. Photos and stickers each get one more item
    // before the delete, and notices have no menu at all.
    const std::vector<Case> cases = {
        {"own sent text", message(1, MessageKind::text, "hi", MessageOwner::mine, MessageStatus::sent), false,
         {"复制", "撤回", "编辑", "回复", "转发", "收藏", "删除本地消息"}},
        {"own failed text", failed, false, {"复制", "重试", "回复", "转发", "收藏", "删除本地消息"}},
        {"other's text, favourite", message(1, MessageKind::text, "hi"), true, {"复制", "回复", "转发", "取消收藏", "删除本地消息"}},
        {"empty text", message(1, MessageKind::video), false, {"回复", "转发", "收藏", "删除本地消息"}},
        {"other's photo", message(1, MessageKind::photo), false, {"回复", "转发", "收藏", "制作为表情", "删除本地消息"}},
        {"own sticker", message(1, MessageKind::sticker, "好", MessageOwner::mine), false,
         {"复制", "撤回", "编辑", "回复", "转发", "收藏", "添加到表情", "删除本地消息"}},
        {"system notice", message(1, MessageKind::system, "x"), false, {}},
        {"screen capture notice", message(1, MessageKind::screenCaptureNotice, "x"), false, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(titles(bubbleMenuItems(c.m, c.favorite)), c.titles) << c.name;

    // An empty text drops the copy item, so recall is at 0 and the positions below count from
    // there: edit at 1, favourite at 4, the sticker item at 5.
    auto items = bubbleMenuItems(message(1, MessageKind::sticker, "", MessageOwner::mine), true);
    EXPECT_EQ(items[1].accessibilityID, "EditMessageButton");
    EXPECT_EQ(items[4].symbol, "star.slash");
    EXPECT_EQ(items[5].symbol, "face.smiling");
    // Deleting is the last item and is marked as destructive.
    EXPECT_TRUE(items.back().destructive);
    EXPECT_EQ(bubbleMenuItems(message(1, MessageKind::photo), false)[3].symbol, "photo.badge.plus");
}

TEST_F(BubbleTest, EveryKindDrawsAsItsBubble) {
    auto with = [](ChatMessage m, const std::function<void(ChatMessage&)>& f) {
        f(m);
        return m;
    };
    struct Case {
        ChatMessage m;
        std::vector<Query> shows;
    };
    // The album row holds five entries, one of them not decodable, and its badge still says five.
    // The video length and the document size go through the same formatting as elsewhere: 65432 ms
    // shows as 1:05 and 1536 bytes as 1.5 KB.
    const std::vector<Case> cases = {
        {message(1, MessageKind::text, "**粗体** 链接 x.cn"), {Query::byText("粗体 链接 x.cn")}},
        {with(message(2, MessageKind::photo), [](auto& m) { m.localPhotoData = png(40, 30); }), {Query::byLabel("图片预览")}},
        {with(message(3, MessageKind::photoAlbum),
              [](auto& m) { m.localAlbumPhotoData = std::vector<Bytes>{png(4, 4), png(4, 4), notAPicture(), png(4, 4), png(4, 4)}; }),
         {Query::byLabel("图片合集预览"), Query::byText("5 张")}},
        {message(4, MessageKind::photoAlbum), {Query::byText("图片合集不可用"), Query::bySymbol("photo.on.rectangle.angled")}},
        {message(5, MessageKind::voice, "4\""), {Query::bySymbol("play.fill"), Query::bySymbol("waveform"), Query::byText("[语音] 4\"")}},
        {with(message(6, MessageKind::video), [](auto& m) { m.videoDurationMs = 65432; }),
         {Query::bySymbol("play.circle.fill"), Query::byText("1:05")}},
        {message(7, MessageKind::sticker), {Query::bySymbol("face.smiling.inverse"), Query::byText("贴纸")}},
        {with(message(8, MessageKind::document),
              [](auto& m) {
                  m.documentFilename = "报告.pdf";
                  m.documentByteSize = 1536;
              }),
         {Query::bySymbol("doc.fill"), Query::byText("报告.pdf"), Query::byText("1.5 KB")}},
        {message(9, MessageKind::contact, "小明"), {Query::byText("小明"), Query::byText("Zuno 联系人")}},
        {with(message(10, MessageKind::location, "这里"), [](auto& m) { m.locationTitle = "外滩"; }),
         {Query::byText("外滩"), Query::byText("点击查看地图"), Query::byId("LocationCard-10")}},
        {message(11, MessageKind::linkPreview), {Query::byText("链接"), Query::byText("网页预览")}},
        {message(12, MessageKind::card, "活动"), {Query::byText("[卡片] 活动")}},
        {message(13, MessageKind::burnAfterRead, "秘密"), {Query::byText("[阅后即焚消息]")}},
        {message(14, MessageKind::system, "小明加入了群聊"), {Query::byText("小明加入了群聊")}},
        {message(15, MessageKind::screenCaptureNotice, "对方截屏了"), {Query::byText("screenshot_notice:对方截屏了")}},
    };
    screen->messages.clear();
    for (auto& c : cases) screen->messages.push_back(c.m);
    // All kinds are drawn together on one screen, so each has to keep its own look next to the
    // others.
    TestHost host(screen);
    for (const auto& c : cases) {
        // The identifier is built from the raw name of the kind, so a query finds bubbles by kind
        // and not by message.
        auto id = "Bubble-" + std::string(messageKindRawValue(c.m.kind));
        EXPECT_TRUE(host.exists(Query::byId(id))) << id;
        for (const auto& q : c.shows) EXPECT_TRUE(host.exists(q)) << id << ": " << q.describe() << "\n" << host.dump();
    }
    // Notices stand alone: no status line, no menu; and someone else's message carries no
    // delivery status, which is only ever the sender's.
    EXPECT_TRUE(host.contextMenuLabels(Query::byText("小明加入了群聊")).empty());
    EXPECT_FALSE(host.exists(Query::byText("已送达")));
}

TEST_F(BubbleTest, TheDeliveryStatusStandsUnderOnesOwnMessagesOnly) {
    struct Case {
        const char* what;
        ChatMessage m;
        std::vector<std::string> statusLine;  // the texts under the content
    };
    auto edited = [](ChatMessage m) {
        // Being edited is known from the presence of this time; the tag does not show the time
        // itself.
        m.editedAt = Date(5);
        return m;
    };
    // The edited tag is independent of the owner, while the delivery word is not: their edited
    // message shows the tag alone, and one's own shows the word first and the tag after it.
    const std::vector<Case> cases = {
        {"mine, sent", message(1, MessageKind::text, "a", MessageOwner::mine, MessageStatus::sent), {"已发送"}},
        {"mine, read", message(2, MessageKind::text, "b", MessageOwner::mine, MessageStatus::read), {"已读"}},
        {"mine, delivered and edited", edited(message(3, MessageKind::text, "c", MessageOwner::mine, MessageStatus::delivered)),
         {"已送达", "\u00B7 已编辑"}},
        {"theirs, delivered", message(4, MessageKind::text, "d", MessageOwner::other, MessageStatus::delivered), {}},
        {"theirs, edited", edited(message(5, MessageKind::text, "e", MessageOwner::other, MessageStatus::delivered)),
         {"\u00B7 已编辑"}},
    };
    for (const auto& c : cases) {
        screen->messages = {c.m};
        TestHost host(screen);
        std::vector<std::string> texts = host.texts();
        // Drops everything up to and including the message's own words, so that only the line
        // beneath them is left to compare. The words must therefore be among the drawn texts.
        texts.erase(texts.begin(), std::find(texts.begin(), texts.end(), c.m.text) + 1);
        EXPECT_EQ(texts, c.statusLine) << c.what << "\n" << host.dump();
    }
}

TEST_F(BubbleTest, ALongPressAnywhereOnTheBubbleOpensItsMenu) {
    // Carries a reply line and a queued status as well as its words, so there are three different
    // places to press on one bubble.
    auto mine = message(42, MessageKind::text, "🎉", MessageOwner::mine, MessageStatus::queued);
    mine.replyPreview = "原来的话";
    auto theirs = message(43, MessageKind::text, "收到", MessageOwner::other);
    theirs.editedAt = Date(5);
    screen->messages = {mine, theirs, message(44, MessageKind::system, "小明加入了群聊")};
    TestHost host(screen);
    const std::vector<std::string> mineMenu{"复制", "撤回", "编辑", "回复", "转发", "收藏", "删除本地消息"};
    const std::vector<std::string> theirMenu{"复制", "回复", "转发", "收藏", "删除本地消息"};
    struct Case {
        const char* what;
        Query at;
        std::vector<std::string> menu;
    };
    // The menu has to be the same wherever the press lands, on the words or on the lines around
    // them. The notice comes last and expects none, so the menu opened by the case before it must
    // be gone by then.
    for (const Case& c : {Case{"its words", Query::byText("🎉"), mineMenu}, Case{"its reply line", Query::byId("BubbleReplyPreview-42"), mineMenu},
                          Case{"its status line", Query::byId("QueuedStatus-42"), mineMenu},
                          Case{"their edited tag", Query::byId("EditedTag-43"), theirMenu},
                          Case{"a notice", Query::byText("小明加入了群聊"), {}}}) {
        host.tap(Query::byText("小明加入了群聊"));
        // longPress tells whether a menu came up, which has to agree with the expected list being
        // empty or not. A hold of 0.6 seconds opens it and one of 0.3 does not.
        EXPECT_EQ(host.longPress(c.at, 0.6), !c.menu.empty()) << c.what;
        EXPECT_EQ(host.shownContextMenu(), c.menu) << c.what;
    }
    EXPECT_FALSE(host.longPress(Query::byText("🎉"), 0.3)) << "too short a hold";
    EXPECT_TRUE(screen->log.empty()) << "a hold answers nothing by itself";
}

TEST_F(BubbleTest, ANoticeStandsInTheMiddleWhoeverItCameFrom) {
    // A recalled message keeps its owner: the sender's notice and the receiver's must sit alike.
    screen->messages = {message(1, MessageKind::system, "消息已撤回", MessageOwner::mine, MessageStatus::sent),
                        message(2, MessageKind::system, "消息已撤回", MessageOwner::other),
                        message(3, MessageKind::screenCaptureNotice, "对方截屏了", MessageOwner::mine, MessageStatus::sent)};
    TestHost host(screen);
    // The nodes belong to the host, so these pointers are good only while it lives and does not
    // draw again.
    std::vector<Node*> rows = host.findAll(Query::byId("Bubble-system"));
    for (Node* n : host.findAll(Query::byId("Bubble-screenCaptureNotice"))) rows.push_back(n);
    // Two recalled messages and one screen capture notice. Without this check a missing row would
    // let the loop pass over nothing.
    ASSERT_EQ(rows.size(), 3u);
    for (Node* row : rows) {
        // A row pushed to one side would hold a spacer next to its text, so a single child means
        // it was left in the middle. The ASSERT also guards the access to the first child below.
        ASSERT_EQ(row->children.size(), 1u) << "no spacer pushes it to a side\n" << host.dump();
        EXPECT_EQ(row->children[0]->kind, Kind::text) << host.dump();
    }
    EXPECT_EQ(host.findAll(Query::byText("消息已撤回")).size(), 2u);
}

TEST_F(BubbleTest, StatusLineReplyLineAndTags) {
    // One message with everything at once: queued, a reply, an edit and a burn timer. The failed
    // one after it has no reply and no edit, which shows that those lines appear only when there
    // is something to say.
    auto queued = message(42, MessageKind::text, "q", MessageOwner::mine, MessageStatus::queued);
    queued.replyPreview = "原来的话";
    queued.editedAt = Date(5);
    queued.burnAfterReadSeconds = 10;
    auto failed = message(43, MessageKind::text, "f", MessageOwner::mine, MessageStatus::failed);
    auto read = message(44, MessageKind::text, "r", MessageOwner::mine, MessageStatus::read);
    screen->messages = {queued, failed, read};
    TestHost host(screen);

    // The second code point asks for the plain text form of the arrow, so that it is not drawn as
    // a coloured emoji.
    EXPECT_EQ(host.get(Query::byId("BubbleReplyPreview-42")).text, "\u21AA\uFE0E 原来的话");
    auto& q = host.get(Query::byId("QueuedStatus-42"));
    EXPECT_EQ(q.text, "等待网络");
    EXPECT_EQ(q.symbol, "clock.badge.exclamationmark");
    EXPECT_EQ(host.get(Query::byId("EditedTag-42")).text, "\u00B7 已编辑");
    // The burn timer is written in seconds after a flame symbol.
    EXPECT_EQ(host.get(Query::bySymbol("flame")).text, "10s");
    EXPECT_FALSE(host.exists(Query::byId("BubbleReplyPreview-43")));
    EXPECT_FALSE(host.exists(Query::byId("EditedTag-43")));
    EXPECT_TRUE(host.exists(Query::byText("已读")));
    EXPECT_EQ(host.get(Query::byId("FailedStatus-43")).more().accessibilityLabel, "发送失败，重试");
    // The failed status is a button as well as a label, and tapping it asks for a retry of that
    // very message.
    host.tap(Query::byId("FailedStatus-43"));
    EXPECT_EQ(screen->log, std::vector<std::string>{"retry 43"});
}

TEST_F(BubbleTest, ContextMenuActionsReachTheChatScreen) {
    screen->messages = {message(42, MessageKind::text, "复制这段", MessageOwner::mine, MessageStatus::sent)};
    TestHost host(screen);
    const auto row = Query::byText("复制这段");
    EXPECT_EQ(host.contextMenuLabels(row), (std::vector<std::string>{"复制", "撤回", "编辑", "回复", "转发", "收藏", "删除本地消息"}));

    // Copy is dealt with in the bubble itself and goes to the pasteboard. It leaves no line in the
    // log, which is why the list below starts with the reply.
    host.contextMenu(row, "复制");
    EXPECT_EQ(Pasteboard::general().string(), "复制这段");
    // Run in this order, which is not the order of the menu, and the log has to list them in the
    // order they were chosen.
    for (const char* item : {"回复", "编辑", "撤回", "转发", "收藏"}) host.contextMenu(row, item);
    EXPECT_EQ(screen->log, (std::vector<std::string>{"reply 42", "edit 42", "recall 42", "forward 42", "favorite 42"}));

    screen->log.clear();
    // Deleting is the one item that asks first. Nothing reaches the log until the alert is
    // confirmed, and cancelling leaves the log empty.
    host.contextMenu(row, "删除本地消息");
    EXPECT_EQ(host.alertTitle(), "删除本地消息？");
    EXPECT_EQ(host.alertMessage(), "这条消息只会从本机删除。");
    EXPECT_EQ(host.alertButtons(), (std::vector<std::string>{"取消", "删除"}));
    host.alertButton("取消");
    // No title means that no alert is up any more.
    EXPECT_FALSE(host.alertTitle());
    EXPECT_TRUE(screen->log.empty());
    host.contextMenu(row, "删除本地消息");
    host.alertButton("删除");
    EXPECT_FALSE(host.alertTitle());
    EXPECT_EQ(screen->log, std::vector<std::string>{"deleteLocal 42"});
}

TEST_F(BubbleTest, SwipeToReplyOnTheSenderSideOnly) {
    struct Case {
        const char* name;
        MessageOwner owner;
        DragValue drag;
        bool replies;
        int haptics;
    };
    // A drag is start x, start y, then the distance across and down. Their messages are swiped to
    // the right and one's own to the left. A drag to the right that starts at 20 is left alone
    // while the same one from 40 replies. Below the threshold, or too steep as with 30 across and
    // 25 down, there is neither a reply nor a haptic.
    for (const Case& c : {Case{"other, right from 40", MessageOwner::other, {40, 10, 80, 0}, true, 1},
                          Case{"other, right from the edge zone", MessageOwner::other, {20, 10, 80, 0}, false, 0},
                          Case{"mine, left by 60", MessageOwner::mine, {300, 10, -60, 0}, true, 1},
                          Case{"mine, right", MessageOwner::mine, {100, 10, 80, 0}, false, 0},
                          Case{"other, not far enough", MessageOwner::other, {100, 10, 50, 0}, false, 0},
                          Case{"other, mostly down", MessageOwner::other, {100, 10, 30, 25}, false, 0},
                          Case{"other, shorter than 12", MessageOwner::other, {100, 10, 8, 8}, false, 0}}) {
        // The haptics count adds up over the whole process and the log over the whole test, so
        // both are emptied before each case.
        Haptics::reset();
        screen->log.clear();
        screen->messages = {message(42, MessageKind::text, "hello", c.owner)};
        TestHost host(screen);
        host.drag(Query::byId("Bubble-text"), c.drag);
        EXPECT_EQ(screen->log, c.replies ? std::vector<std::string>{"reply 42"} : std::vector<std::string>{}) << c.name;
        // One haptic for each reply and none without it, so the finger feels the reply before
        // letting go.
        EXPECT_EQ(Haptics::played(), c.haptics) << c.name;
    }
    screen->log.clear();
    screen->messages = {message(1, MessageKind::system, "notice")};
    TestHost host(screen);
    host.drag(Query::byId("Bubble-system"), {100, 10, 80, 0});
    EXPECT_TRUE(screen->log.empty());
}

TEST_F(BubbleTest, HighlightFlashesOncePerTurnOn) {
    // The opacity of the fill behind the bubble, or -1 when there is no such background. A missing
    // layer therefore cannot pass for one that has faded to 0.
    auto flash = [](TestHost& host) {
        auto* bg = host.get(Query::byId("Bubble-text")).mod("background");
        return bg && bg->view && bg->view->mod("fill") ? bg->view->mod("fill")->colors[0].alpha : -1.0;
    };
    screen->messages = {message(42, MessageKind::text, "jump here")};
    // Set before the host is made, so the bubble is highlighted from its first drawing and has no
    // change to react to.
    screen->highlighted = 42;
    TestHost host(screen);
    EXPECT_DOUBLE_EQ(flash(host), 0.35) << "flashes on appearing highlighted";
    host.advance(100ms);
    EXPECT_DOUBLE_EQ(flash(host), 0.35);
    // Now 160 ms after the start. The flash is held for more than 100 ms, and then the target
    // drops to 0 with an ease-out of half a second.
    host.advance(60ms);
    EXPECT_DOUBLE_EQ(flash(host), 0.0);
    EXPECT_EQ(lastTransactionAnimation(), Animation::easeOut(0.5));

    screen->highlighted = std::nullopt;
    // The fields of the screen are plain values, so after a change the screen has to be told to
    // draw again, and settle() lets that finish before the next check.
    screen->update();
    host.settle();
    EXPECT_DOUBLE_EQ(flash(host), 0.0) << "turning it off does nothing";
    // Only a turn from off to on starts a flash, which is why the highlight was first taken away
    // and is now set to the same message again.
    screen->highlighted = 42;
    screen->update();
    host.settle();
    EXPECT_DOUBLE_EQ(flash(host), 0.35);
    host.advance(100ms);
    // A new pulse during the fade starts again from the top.
    screen->highlighted = std::nullopt;
    screen->update();
    host.settle();
    screen->highlighted = 42;
    screen->update();
    host.settle();
    // By now 200 ms have passed since the earlier flash began but only 100 ms since this one.
    // Still reading 0.35 proves that the earlier flash's end does not cut the new one short; 60 ms
    // later the new one ends by itself.
    host.advance(100ms);
    EXPECT_DOUBLE_EQ(flash(host), 0.35);
    host.advance(60ms);
    EXPECT_DOUBLE_EQ(flash(host), 0.0);
}

TEST_F(BubbleTest, MediaTapsHideTheKeyboardAndOpenThePreview) {
    auto photo = message(2, MessageKind::photo);
    photo.localPhotoData = png(40, 30);
    // An album without any photos, which is drawn as the unavailable card.
    auto missing = message(3, MessageKind::photoAlbum);
    screen->messages = {photo, missing};
    TestHost host(screen);
    host.tap(Query::byLabel("图片预览"));
    EXPECT_EQ(screen->log, std::vector<std::string>{"openMedia 2"});
    // The card is tapped by its title and still opens the viewer, like a real picture. The log
    // keeps the first entry, so both are expected here.
    host.tap(Query::byText("图片合集不可用"));
    EXPECT_EQ(screen->log, (std::vector<std::string>{"openMedia 2", "openMedia 3"}));
}

TEST_F(BubbleTest, LocationCardOpensTheWebMapOnlyWithCoordinates) {
    auto here = message(10, MessageKind::location, "这里");
    here.locationTitle = "Bund";
    here.locationLat = 31.2304;
    here.locationLng = 121.4737;
    auto nowhere = message(11, MessageKind::location, "无坐标");
    screen->messages = {here, nowhere};
    std::vector<std::string> opened;
    // The handler is global and refers to the local list, so it has to be removed before the test
    // ends.
    setOpenURLHandler([&](const std::string& url) { opened.push_back(url); });
    TestHost host(screen);
    // Coordinates as a title take a second line rather than being cut.
    EXPECT_EQ(host.get(Query::byText("Bund")).mod(ModKind::lineLimit)->arg("max"), "2");
    EXPECT_EQ(host.get(Query::byText("点击查看地图")).mod(ModKind::lineLimit)->arg("max"), "1");
    // The card without coordinates goes first, while the list is still empty, so a wrongly opened
    // address could not hide behind the right one.
    host.tap(Query::byId("LocationCard-11"));
    EXPECT_TRUE(opened.empty());
    host.tap(Query::byId("LocationCard-10"));
    // The latitude and longitude appear twice, once for the marker and once for the middle of the
    // map, with a zoom level of 16.
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.openstreetmap.org/?mlat=31.2304&mlon=121.4737#map=16/31.2304/121.4737"});
    setOpenURLHandler(nullptr);
}

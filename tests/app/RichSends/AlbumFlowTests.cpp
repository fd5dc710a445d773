// The album flow of the local flow sheet: the selection and send rules by table, then the sheet
// driven headlessly from the photo picker's files to what the store is asked to send.
#include <gtest/gtest.h>

#include <fstream>

#include "app/Conversation/LocalFlows/AlbumFlowRules.hpp"
#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"
#include "app/Conversation/LocalFlows/PickedItemImport.hpp"
#include "platform/media/Image.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"
#include "tests/support/GeneratedVideo.hpp"

namespace zuno {
namespace {

using namespace convtest;
using namespace ui;
using namespace albumFlow;

// Builds one picked item for the rule tests, with title and subtitle left empty because the plans
// compared here carry neither. Leaving out data stands for a photo whose bytes are not read yet,
// and leaving out video for a clip that is not copied yet. The type hint is image/jpeg unless a
// case names another, for videos too.
PickedChatMedia item(std::string id, PickedChatMediaKind kind, std::optional<Bytes> data = std::nullopt,
                     std::optional<std::filesystem::path> video = std::nullopt, std::string mime = "image/jpeg") {
    return PickedChatMedia{.id = std::move(id), .title = "", .subtitle = "", .kind = kind, .data = std::move(data),
                           .mimeHint = std::move(mime), .videoLocalURL = std::move(video)};
}
const auto photoKind = PickedChatMediaKind::photo;
const auto videoKind = PickedChatMediaKind::video;

TEST(AlbumFlowRules, NumbersFollowThePickedOrderAndNineIsTheMost) {
    const std::vector<PickedChatMedia> picked{item("A", photoKind), item("B", photoKind), item("C", photoKind)};
    std::set<std::string> selected;
    // The new set is the return value, so each tap must be assigned back. A std::set also forgets
    // the order of the taps, which is why selectedOrder needs the picked list as well: C then A
    // still gives A, C.
    selected = toggled(selected, "C");
    selected = toggled(selected, "A");
    EXPECT_EQ(selectedOrder(picked, selected), (std::vector<std::string>{"A", "C"})) << "picked order, not tap order";
    selected = toggled(selected, "B");
    EXPECT_EQ(selectedOrder(picked, selected), (std::vector<std::string>{"A", "B", "C"}));
    selected = toggled(selected, "A");
    EXPECT_EQ(selectedOrder(picked, selected), (std::vector<std::string>{"B", "C"})) << "the others move up";

    std::set<std::string> nine;
    for (int i = 0; i < 9; ++i) nine.insert("m" + std::to_string(i));
    // The limit stops only additions. With nine selected a tenth id gives the same set back, while
    // tapping m3, already in it, still removes it and leaves eight.
    EXPECT_EQ(toggled(nine, "tenth"), nine) << "a tenth is ignored";
    EXPECT_EQ(toggled(nine, "m3").size(), 8u);
    // With nothing selected the label drops the count and its brackets instead of showing a zero.
    EXPECT_EQ(sendLabel(0), "发送");
    EXPECT_EQ(sendLabel(8), "发送(8)");
}

TEST(AlbumFlowRules, TheSendTakesTheFirstSelectedVideoElseOnePhotoElseAnAlbum) {
    const Bytes a{1}, b{2}, c{3};
    const std::filesystem::path ready("/private/ready.mp4"), later("/private/later.mp4");
    // One row of the decision table: the picks in order, the selected ids, the full-size switch
    // and the expected plan. Plans compare by value, so a row checks both which kind of send was
    // chosen and what it carries.
    struct Case {
        const char* what;
        std::vector<PickedChatMedia> picked;
        std::set<std::string> selected;
        bool original;
        SendPlan plan;
    };
    // Rows differ from their neighbours in one condition, to pin the precedence. With v not copied
    // and w ready, selecting both gives VideoNotReady, because the first selected video decides.
    // Dropping v from the selection gives SendVideo{later}, even though v is still in the picks.
    // Photos count only when no video is selected: one becomes SendPhoto, several become
    // SendAlbum. If p and q are selected and only q has bytes, the plan is NoImageData, not q
    // alone.
    const std::vector<Case> cases = {
        {"nothing picked", {}, {}, false, NoImageData{}},
        {"a ready video wins over selected photos", {item("p", photoKind, a), item("v", videoKind, {}, ready)}, {"p", "v"}, false,
         SendVideo{ready}},
        {"a deselected video stays behind: the selected photo goes", {item("v", videoKind, {}, ready), item("p", photoKind, a)},
         {"p"}, false, SendPhoto{a, "image/jpeg"}},
        {"the first selected video not copied yet holds everything back",
         {item("v", videoKind), item("w", videoKind, {}, later), item("p", photoKind, a)}, {"v", "w", "p"}, false, VideoNotReady{}},
        {"a deselected video still being copied holds nothing back: the next selected one goes",
         {item("v", videoKind), item("w", videoKind, {}, later), item("p", photoKind, a)}, {"p", "w"}, false, SendVideo{later}},
        {"only deselected videos and the selected photos", {item("v", videoKind), item("x", photoKind, a), item("y", photoKind, b)},
         {"x", "y"}, false, SendAlbum{{a, b}, false}},
        {"one photo with its own type", {item("p", photoKind, a, {}, "image/png")}, {"p"}, false, SendPhoto{a, "image/png"}},
        {"one photo at full size", {item("p", photoKind, a, {}, "image/png")}, {"p"}, true, SendPhoto{a, "image/original"}},
        {"only the second of two has bytes", {item("p", photoKind), item("q", photoKind, b)}, {"p", "q"}, false, NoImageData{}},
        {"nothing selected", {item("p", photoKind, a)}, {}, false, NoImageData{}},
        {"three photos in picked order", {item("x", photoKind, a), item("y", photoKind, b), item("z", photoKind, c)}, {"z", "x", "y"},
         true, SendAlbum{{a, b, c}, true}},
        {"unselected photos stay behind", {item("x", photoKind, a), item("y", photoKind, b), item("z", photoKind, c)}, {"x", "z"}, false,
         SendAlbum{{a, c}, false}},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the row's description tells which
    // one failed.
    for (const auto& c : cases) EXPECT_EQ(planSend(c.picked, c.selected, c.original), c.plan) << c.what;
}

TEST(PickedItemImport, PlaceholdersAreNamedByPositionAndKind) {
    // The test creates none of these paths, so id, title and kind have to come from the position
    // and the file extension. The extension's case does not matter: .JPG is a photo and .MOV a
    // video.
    const auto got = pickedItems::placeholders({"/p/a.JPG", "/p/b.png", "/p/clip.MOV"});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (PickedChatMedia{.id = "picked-1", .title = "图片 1", .subtitle = "系统相册 · 图片", .kind = photoKind}));
    EXPECT_EQ(got[1].title, "图片 2");
    // Numbers count positions in the whole pick, not per kind. The clip is the only video, yet as
    // the third item it is picked-3 and 视频 3.
    EXPECT_EQ(got[2], (PickedChatMedia{.id = "picked-3", .title = "视频 3", .subtitle = "系统相册 · 视频", .kind = videoKind}));
    // The image/jpeg hint stays on a video as well, so code must look at kind, not at the hint, to
    // tell the two apart.
    EXPECT_EQ(got[2].mimeHint, "image/jpeg");
    EXPECT_EQ(pickedItems::imageMimeType("/p/b.PNG"), "image/png");
    // A name without an extension falls back to JPEG instead of failing.
    EXPECT_EQ(pickedItems::imageMimeType("/p/b"), "image/jpeg");
}

// Drives the real sheet against a real store. A test opens a host, completes the photoPicker piece
// with files made here, and then reads the result in two places: the sheet's picked items and the
// messages of chat 7.
class AlbumSheet : public ::testing::Test, public StoreFixture {
protected:
    // The chat starts without messages, so whatever sent() returns later was put there by the
    // test. The store is set online before any sheet is opened.
    void SetUp() override {
        store = makeStore(std::vector<ConversationSummary>{directRow(7, "Bob", 2)}, std::vector<ChatMessage>{});
        store->setConnectionState(ChatConnectionState::online());
        dir = paths::makeTempDirectory();
    }
    // Keeps the sheet in a member so that tests can read pickedAlbumMedia behind the host's back;
    // a second call replaces it. The dismiss callback only counts, so nothing here takes the host
    // away when the sheet asks to close.
    std::unique_ptr<TestHost> open(bool uiTests = true) {
        sheet = std::make_shared<ChatLocalFlowSheet>(ChatLocalFlow{MoreAction::album}, directRow(7, "Bob", 2), store,
                                                     [this] { ++dismissals; }, ChatLocalFlowSheet::Options{.uiTests = uiTests});
        return std::make_unique<TestHost>(sheet);
    }
    // Writes an 8 by 6 JPEG whose 192 source bytes (8 * 6 * 4) all equal shade, so different
    // shades give different pictures. The stream is a temporary and closes at the end of its
    // statement, which means the file is complete before its path is handed to the picker.
    std::string photoFile(const std::string& name, std::uint8_t shade) {
        const auto file = dir / name;
        const auto jpeg = *media::encodeJpeg(media::Image{8, 6, Bytes(8 * 6 * 4, shade)}, 0.9);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        return file.string();
    }
    std::string videoFile(const std::string& name) {
        test::writeGeneratedVideo(dir / name);
        return (dir / name).string();
    }
    std::vector<ChatMessage> sent() { return store->visibleMessages(7); }
    // Reads the number drawn on a tile: the first text among the badge's direct children. A badge
    // without text gives an empty string, which is how an unselected tile is recognised.
    static std::string badge(TestHost& t, const std::string& id) {
        auto& node = t.get(Query::byId("AlbumBadge-" + id));
        for (const auto& child : node.children)
            if (child->kind == Kind::text) return child->text.str();
        return "";
    }

    std::shared_ptr<ConversationStore> store;
    std::shared_ptr<ChatLocalFlowSheet> sheet;
    std::filesystem::path dir;
    // Runs on across all sheets opened in one test, so a second sheet's close is expected as 2,
    // not 1.
    int dismissals = 0;
};

TEST_F(AlbumSheet, NothingPickedOffersThePickerAndSendsNothing) {
    auto t = open();
    EXPECT_TRUE(t->exists(Query::byId("ChatLocalFlow-album")));
    // completePiece returns false when no such piece is being shown, so it doubles as a check on
    // whether the picker is open.
    EXPECT_FALSE(t->completePiece("photoPicker", {})) << "test mode opens no picker by itself";
    EXPECT_TRUE(t->exists(Query::byText("打开系统相册选择图片")));
    EXPECT_TRUE(t->exists(Query::byText("发送")));
    EXPECT_FALSE(t->tap(Query::byId("AlbumSend"))) << "disabled";
    EXPECT_FALSE(t->tap(Query::byId("AlbumPreview"))) << "disabled";

    // The label changes, the grid does not.
    for (auto [entry, label] : std::vector<std::pair<std::string, std::string>>{{"视频", "视频"}, {"收藏", "收藏"}, {"最近项目", "最近"}}) {
        // Menu entry and resulting label are separate columns because they can differ: choosing
        // 最近项目 shows 最近. The picker tile must still be there after each choice.
        ASSERT_TRUE(t->choose(Query::byId("AlbumTabMenu"), entry)) << entry;
        EXPECT_TRUE(t->exists(Query::byText(label))) << entry;
        EXPECT_TRUE(t->exists(Query::byId("AlbumOpenPicker")));
    }
    // Both openers have to lead to the same picker. An empty file list stands for closing it
    // without a choice; it must not dismiss the sheet, as the count of 1 after the cancel button
    // confirms.
    for (const auto& opener : {Query::byId("AlbumOpenPicker"), Query::byLabel("继续选择")}) {
        ASSERT_TRUE(t->tap(opener));
        EXPECT_TRUE(t->completePiece("photoPicker", {})) << "the picker is open";
    }
    ASSERT_TRUE(t->tap(Query::byId("AlbumCancel")));
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(sent().empty());
}

TEST_F(AlbumSheet, OutsideTestModeThePickerOpensOnceByItself) {
    auto t = open(false);
    EXPECT_TRUE(t->completePiece("photoPicker", {})) << "opened on appearance";
    // Settling gives a second, unwanted opening the chance to happen before the next line looks
    // for it.
    t->settle();
    EXPECT_FALSE(t->completePiece("photoPicker", {})) << "only once";
}

TEST_F(AlbumSheet, PickedPhotosAreNumberedChosenAndSentAsOneAlbum) {
    auto t = open();
    ASSERT_TRUE(t->tap(Query::byId("AlbumOpenPicker")));
    ASSERT_TRUE(t->completePiece("photoPicker", {photoFile("a.jpg", 10), photoFile("b.jpg", 120), photoFile("c.jpg", 240)}));
    // Waits for the third tile, so that the badges and the count are read with all three picks in
    // place.
    ASSERT_TRUE(t->runUntil([&] { return t->exists(Query::byLabel("图片 3")); }));
    EXPECT_EQ(badge(*t, "picked-1"), "1");
    EXPECT_EQ(badge(*t, "picked-3"), "3");
    EXPECT_TRUE(t->exists(Query::byText("发送(3)"))) << "everything picked starts selected";

    // Deselect all, then C and A: A is 1 and C is 2.
    for (const char* id : {"picked-1", "picked-2", "picked-3"}) ASSERT_TRUE(t->tap(Query::byId(std::string("AlbumTile-") + id)));
    EXPECT_TRUE(t->exists(Query::byText("发送")));
    ASSERT_TRUE(t->tap(Query::byId("AlbumTile-picked-3")));
    // C was tapped first and A second, yet A must show 1 and C 2: the badges are renumbered by
    // picked order on every change.
    ASSERT_TRUE(t->tap(Query::byId("AlbumTile-picked-1")));
    EXPECT_EQ(badge(*t, "picked-1"), "1");
    EXPECT_EQ(badge(*t, "picked-3"), "2");
    EXPECT_EQ(badge(*t, "picked-2"), "") << "an empty ring";

    ASSERT_TRUE(t->tap(Query::byId("AlbumPreview")));
    EXPECT_EQ(dismissals, 0) << "the preview does nothing";
    // Full size is switched on here so that the sent bytes can be compared with the file at the
    // end.
    ASSERT_TRUE(t->tap(Query::byId("AlbumOriginal")));
    EXPECT_TRUE(t->exists(Query::bySymbol("checkmark.circle.fill")));
    // The bytes are read off the main executor; the test waits for them before sending.
    ASSERT_TRUE(t->runUntil([&] {
        const auto& picked = sheet->pickedAlbumMedia();
        // Checks all three items, the deselected one included. Sending while a selected photo
        // still lacks its bytes would give the no-image plan and no album would appear.
        return std::all_of(picked.begin(), picked.end(), [](const PickedChatMedia& m) { return m.data.has_value(); });
    }));
    ASSERT_TRUE(t->tap(Query::byText("发送(2)")));
    EXPECT_EQ(dismissals, 1) << "the send closes the sheet at once";
    // The sheet closes before the message exists, so the row has to be waited for.
    ASSERT_TRUE(t->runUntil([&] { return !sent().empty(); }));
    const auto rows = sent();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, MessageKind::photoAlbum);
    ASSERT_TRUE(rows[0].localAlbumPhotoData);
    // Two of the three picks were selected, so the album must hold two. The size is asserted
    // before front() is read.
    ASSERT_EQ(rows[0].localAlbumPhotoData->size(), 2u);
    std::ifstream a(dir / "a.jpg", std::ios::binary);
    const Bytes first((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rows[0].localAlbumPhotoData->front(), first) << "full size keeps the picked bytes, in picked order";
}

TEST_F(AlbumSheet, TheSelectedVideoGoesOutAloneOnceItsCopyIsReadyAndADeselectedOneStaysBehind) {
    auto t = open();
    ASSERT_TRUE(t->tap(Query::byId("AlbumOpenPicker")));
    const auto clip = videoFile("clip.mp4");
    ASSERT_TRUE(t->completePiece("photoPicker", {photoFile("a.jpg", 10), clip}));
    // No waiting here: the tile comes from the placeholder and must be visible before the copy of
    // the clip is ready.
    ASSERT_TRUE(t->exists(Query::byLabel("视频 2")));
    EXPECT_TRUE(t->exists(Query::byText("00:12")));
    // Index 1 is the second pick, the clip. Its URL stays empty until the copy is finished, and
    // sending earlier would meet the VideoNotReady rule.
    ASSERT_TRUE(t->runUntil([&] { return sheet->pickedAlbumMedia().at(1).videoLocalURL.has_value(); }));
    const auto copy = *sheet->pickedAlbumMedia().at(1).videoLocalURL;
    EXPECT_EQ(copy.extension(), ".mp4");
    EXPECT_NE(copy.parent_path(), dir) << "a copy of its own, which outlives the picker's file";
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_FALSE(sheet->pickedAlbumMedia().at(1).data) << "a video carries no bytes";

    // The photo deselected: the video alone.
    ASSERT_TRUE(t->tap(Query::byId("AlbumTile-picked-1")));
    ASSERT_TRUE(t->tap(Query::byText("发送(1)")));
    EXPECT_EQ(dismissals, 1);
    ASSERT_TRUE(t->runUntil([&] { return !sent().empty(); }));
    // The wait above ends at the first row; settling lets a wrongly sent second one show up before
    // the rows are counted.
    t->settle();
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].kind, MessageKind::video);

    // Picked again, the video deselected: only the photo goes.
    auto again = open();
    ASSERT_TRUE(again->tap(Query::byId("AlbumOpenPicker")));
    ASSERT_TRUE(again->completePiece("photoPicker", {photoFile("b.jpg", 200), videoFile("clip2.mp4")}));
    ASSERT_TRUE(again->runUntil([&] {
        const auto& picked = sheet->pickedAlbumMedia();
        // The video's copy is awaited too, although it will not be sent. Otherwise it could stay
        // behind merely because it was not ready, and the test would not prove that deselecting it
        // is the cause.
        return picked.size() == 2 && picked[0].data && picked[1].videoLocalURL;
    }));
    // Ids start again at picked-1 for the new sheet, so picked-2 is this sheet's clip and not the
    // one sent before.
    ASSERT_TRUE(again->tap(Query::byId("AlbumTile-picked-2")));
    ASSERT_TRUE(again->tap(Query::byText("发送(1)")));
    EXPECT_EQ(dismissals, 2);
    ASSERT_TRUE(again->runUntil([&] { return sent().size() == 2; }));
    again->settle();
    const auto rows = sent();
    // One row from the first sheet plus one from this one; three would mean that the deselected
    // video went out as well.
    ASSERT_EQ(rows.size(), 2u) << "the photo alone, the video left behind";
    EXPECT_EQ(rows[1].kind, MessageKind::photo);
}

} // namespace
} // namespace zuno

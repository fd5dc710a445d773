// The local flow sheet driven headlessly: the file importer's cancel and success, the location
// flow through each authorisation state, and the fixed test sends.
#include <gtest/gtest.h>

#include <fstream>

#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"
#include "platform/capture/CameraSource.hpp"
#include "platform/media/Image.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"
#include "tests/app/RichSends/FakeLocation.hpp"

namespace zuno {
namespace {

using namespace convtest;
using namespace ui;
using capture::LocationAuthorization;

// Opens any flow of the sheet with a fake location manager and geocoder in place of the platform.
// Tests choose the authorisation before opening, then play the platform's part through the two raw
// pointers and read the result from chat 7.
class LocalFlowSheet : public ::testing::Test, public StoreFixture {
protected:
    void SetUp() override {
        store = makeStore(std::vector<ConversationSummary>{directRow(7, "Bob", 2)}, std::vector<ChatMessage>{});
        store->setConnectionState(ChatConnectionState::online());
    }

    // The raw pointers are taken before the fakes are moved into the picker controller, because
    // the unique_ptrs are empty afterwards. Each call points them at the new sheet's fakes, so
    // earlier ones can no longer be reached through the fixture.
    std::unique_ptr<TestHost> open(MoreAction action, bool uiTests = false) {
        auto manager = std::make_unique<test::FakeLocationManager>();
        auto geocoder = std::make_unique<test::FakeGeocoder>();
        location = manager.get();
        names = geocoder.get();
        // Must be set before the sheet exists, as the location flow acts on the authorisation as
        // soon as it appears.
        location->status = status;
        ChatLocalFlowSheet::Options options{.uiTests = uiTests,
                                            .locationPicker = LocationPickerController::create(std::move(manager), std::move(geocoder)),
                                            .temporaryDirectory = paths::makeTempDirectory()};
        auto sheet = std::make_shared<ChatLocalFlowSheet>(ChatLocalFlow{action}, directRow(7, "Bob", 2), store, [this] { ++dismissals; },
                                                          options);
        return std::make_unique<TestHost>(sheet);
    }
    std::vector<ChatMessage> sent() { return store->visibleMessages(7); }

    std::shared_ptr<ConversationStore> store;
    // Applied by the next open() only. A sheet that is already open is changed through
    // location->changeAuthorization instead.
    LocationAuthorization status = LocationAuthorization::authorizedWhenInUse;
    // Borrowed: the fakes were given to the picker controller, so these pointers are good only
    // while it is alive. Keep the host in scope while using them.
    test::FakeLocationManager* location = nullptr;
    test::FakeGeocoder* names = nullptr;
    int dismissals = 0;
};

TEST_F(LocalFlowSheet, TheFileImporterSendsThePickedFileOrClosesOnCancel) {
    auto t = open(MoreAction::file);
    EXPECT_TRUE(t->exists(Query::byId("ChatLocalFlow-file")));
    // The fixed-document button belongs to test mode, which is off by default in this fixture.
    EXPECT_FALSE(t->exists(Query::byText("发送文件")));
    ASSERT_TRUE(t->tap(Query::byText("选择文件")));
    ASSERT_TRUE(t->completePiece("fileImporter", {}));
    // Unlike the album's picker, where an empty pick leaves the sheet open, cancelling the
    // importer ends the flow.
    EXPECT_EQ(dismissals, 1) << "an empty pick closes the sheet";
    EXPECT_TRUE(sent().empty());

    auto picked = paths::makeTempDirectory() / "plan.docx";
    // A single letter is no real document, so the type expected below can only come from the .docx
    // extension. The temporary stream closes at once, leaving the file ready for the importer.
    std::ofstream(picked) << "x";
    // The sheet was already dismissed once, but the callback only counts, so the same host can be
    // used for another pick.
    ASSERT_TRUE(t->tap(Query::byText("选择文件")));
    ASSERT_TRUE(t->completePiece("fileImporter", {picked.string()}));
    EXPECT_EQ(dismissals, 2);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].documentFilename, "plan.docx");
    EXPECT_EQ(sent()[0].documentMime, "application/vnd.openxmlformats-officedocument.wordprocessingml.document");

    ASSERT_TRUE(t->tap(Query::byText("关闭")));
    EXPECT_EQ(dismissals, 3);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(LocalFlowSheet, TestModeSendsTheFixedDocumentAndPlace) {
    auto file = open(MoreAction::file, true);
    ASSERT_TRUE(file->tap(Query::byText("发送文件")));
    // This local name hides the fixture's pointer to the fake manager for the rest of the test, so
    // location means the sheet's host here.
    auto location = open(MoreAction::location, true);
    ASSERT_TRUE(location->tap(Query::byText("发送测试位置")));
    EXPECT_EQ(dismissals, 2);
    const auto rows = sent();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].documentFilename, "需求草稿.pdf");
    // The size is part of the fixed document, so changing its content in the sheet means changing
    // this number too.
    EXPECT_EQ(rows[0].documentByteSize, 23);
    EXPECT_EQ(rows[1].locationTitle, "Apple Park");
    EXPECT_EQ(rows[1].locationAddress, "One Apple Park Way, Cupertino");
    EXPECT_DOUBLE_EQ(*rows[1].locationLat, 37.334722);
    EXPECT_DOUBLE_EQ(*rows[1].locationLng, -122.008889);
}

TEST_F(LocalFlowSheet, TheLocationFlowFollowsPermissionFixAndName) {
    // Denied or restricted: the explanation, no map, nothing asked of the platform.
    for (auto refused : {LocationAuthorization::denied, LocationAuthorization::restricted}) {
        status = refused;
        auto t = open(MoreAction::location);
        EXPECT_TRUE(t->exists(Query::byText("位置权限已拒绝，请前往系统设置开启。")));
        EXPECT_TRUE(t->exists(Query::byText("打开设置")));
        EXPECT_FALSE(t->exists(Query::byId("LocationMap")));
        // Read after open(), so the counter belongs to this round's fake and not to that of the
        // refusal before it.
        EXPECT_EQ(location->locationRequests, 0);
    }

    // Granted: locating on appearance, then the map and the place, then the send.
    status = LocationAuthorization::notDetermined;
    auto t = open(MoreAction::location);
    // Undecided access does not hold the flow back: one request has gone out without any tap.
    EXPECT_EQ(location->locationRequests, 1);
    EXPECT_TRUE(t->exists(Query::byText("正在获取位置…")));
    // A failed fix must not be a dead end. The flow falls back to a button, and pressing it starts
    // the attempt that the next delivery answers.
    location->fail();
    t->settle();
    ASSERT_TRUE(t->exists(Query::byText("获取当前位置"))) << t->dump();
    ASSERT_TRUE(t->tap(Query::byText("获取当前位置")));
    location->deliver({{31.2304, 121.4737}});
    t->settle();
    EXPECT_TRUE(t->exists(Query::byId("LocationMap")));
    // Position and name arrive separately. The map needs only the fix, while the title waits for
    // the geocoder's answer.
    EXPECT_FALSE(t->exists(Query::byText("当前位置"))) << "no title block before the name arrives";
    names->answer({capture::Placemark{.name = "人民广场", .locality = "上海市"}});
    t->settle();
    EXPECT_TRUE(t->exists(Query::byText("人民广场")));
    EXPECT_TRUE(t->exists(Query::byText("上海市")));
    // The header says it too; the button is the one to press.
    ASSERT_TRUE(t->tap(Query{{}, "发送位置", {}, {}, Kind::button})) << t->dump();
    EXPECT_EQ(dismissals, 1);
    ASSERT_EQ(sent().size(), 1u);
    // The place's name becomes the message text and its locality the address, while the
    // coordinates come from the fix.
    EXPECT_EQ(sent()[0].text, "人民广场");
    EXPECT_EQ(sent()[0].locationAddress, "上海市");
    EXPECT_DOUBLE_EQ(*sent()[0].locationLat, 31.2304);

    // Access withdrawn while the sheet is open.
    location->changeAuthorization(LocationAuthorization::denied);
    t->settle();
    EXPECT_TRUE(t->exists(Query::byText("位置权限已拒绝，请前往系统设置开启。")));
}

TEST_F(LocalFlowSheet, AFavouriteIsForwardedIntoThisChat) {
    {
        // Opened in a scope of its own before anything is marked as a favourite, so that the empty
        // text is tested and the host is gone when the rows arrive.
        auto empty = open(MoreAction::favorites);
        EXPECT_TRUE(empty->exists(Query::byText("暂无收藏")));
    }
    // The favourites live in the very chat they will be forwarded to, so sent() already returns
    // these two rows before anything is sent.
    store->applyReplay({textRow(31, 7, "Hello World"), textRow(32, 7, "second")});
    store->toggleFavorite(31);
    store->toggleFavorite(32);
    auto t = open(MoreAction::favorites);
    // The match ignores case: WORLD finds "Hello World". The trailing space in the next query is
    // kept, and "world " is not contained in that text.
    ASSERT_TRUE(t->type(Query::byKind(Kind::textField), "WORLD"));
    EXPECT_TRUE(t->exists(Query::byId("Favorite-31")));
    EXPECT_FALSE(t->exists(Query::byId("Favorite-32")));
    ASSERT_TRUE(t->type(Query::byKind(Kind::textField), "world "));
    EXPECT_FALSE(t->exists(Query::byId("Favorite-31"))) << "the query is not trimmed";
    // Clearing the query brings back row 32, which the filter was hiding and the next tap needs.
    ASSERT_TRUE(t->type(Query::byKind(Kind::textField), ""));
    ASSERT_TRUE(t->tap(Query::byId("Favorite-32")));
    EXPECT_EQ(dismissals, 1);
    const auto rows = sent();
    // Two replayed rows plus the forwarded one. The original stays and a new row is added at the
    // end.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.back().text, "second");
    EXPECT_EQ(rows.back().replyPreview, "转发: second");
}

TEST_F(LocalFlowSheet, AContactCardGoesForTheChosenPerson) {
    auto t = open(MoreAction::contact);
    // A direct chat: its peer, chosen from the start.
    EXPECT_TRUE(t->exists(Query::byId("ContactPreview")));
    ASSERT_TRUE(t->type(Query::byKind(Kind::textField), "nobody"));
    EXPECT_TRUE(t->exists(Query::byText("暂无可发送名片")));
    // The preview shows the chosen contact independently of the list, so the card can still be
    // sent while the filter matches nobody.
    EXPECT_TRUE(t->exists(Query::byId("ContactPreview"))) << "the filter hides rows, not the choice";
    ASSERT_TRUE(t->tap(Query{{}, "发送名片", {}, {}, Kind::button}));
    EXPECT_EQ(dismissals, 1);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].kind, MessageKind::contact);
    EXPECT_EQ(sent()[0].text, "Bob");
    EXPECT_TRUE(sent()[0].deviceLocal);
}
TEST_F(LocalFlowSheet, WithoutACameraTheCameraFlowSaysSoAndCannotOpenIt) {
    // The check is global state, not part of the sheet, so it is replaced before the flow opens
    // and reset at the end, where an empty function is passed.
    capture::setCameraSourceCheck([] { return false; });
    auto t = open(MoreAction::camera);
    t->settle();
    EXPECT_TRUE(t->exists(Query::byText("当前设备没有可用相机")));
    EXPECT_FALSE(t->exists(Query::byText("正在打开系统相机")));
    // Asking for the button by kind as well as text gives the node whose disabled flag counts, not
    // some other text with the same words.
    EXPECT_TRUE(t->get(Query{{}, "打开系统相机", {}, {}, Kind::button}).disabled);
    EXPECT_FALSE(t->completePiece("systemCamera", {"public.image", "/nowhere"})) << "no camera was presented";
    capture::setCameraSourceCheck({});
}

TEST_F(LocalFlowSheet, TheCameraOpensByItselfAndItsCaptureIsSent) {
    capture::setCameraSourceCheck([] { return true; });
    // The odd little size is deliberate input for the end of the test, where the sent photo must
    // report a width of 8.
    media::Image image{8, 6, Bytes(8 * 6 * 4, 120)};
    const auto shot = paths::makeTempDirectory() / "shot.jpg";
    const auto jpeg = *media::encodeJpeg(image, 0.8);
    std::ofstream(shot, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));

    // Cancelled before anything was taken: the whole flow closes.
    {
        auto t = open(MoreAction::camera);
        t->settle();
        EXPECT_TRUE(t->exists(Query::byText("正在打开系统相机")));
        Node* camera = nullptr;
        // Cancelling needs the node itself, not just a name, so the camera is looked up among the
        // platform pieces by its piece name.
        for (auto* n : t->findAll(Query::byKind(Kind::platformPiece)))
            if (n->more().piece->name == "systemCamera") camera = n;
        ASSERT_TRUE(camera) << "the camera opened by itself";
        ASSERT_TRUE(t->host().cancelPiece(camera));
        t->settle();
        EXPECT_EQ(dismissals, 1) << "cancelled before a capture: the flow closes";
    }
    auto t = open(MoreAction::camera);
    t->settle();
    // The camera's result is a pair: the type of the capture and the path of its file. Here the
    // type says image, and the preview calls it a photo.
    ASSERT_TRUE(t->completePiece("systemCamera", {"public.image", shot.string()}));
    EXPECT_TRUE(t->exists(Query::byText("刚拍摄的照片")));
    EXPECT_TRUE(t->exists(Query::byText("系统相机 \u00B7 照片")));
    ASSERT_TRUE(t->tap(Query{{}, "发送", {}, {}, Kind::button}));
    EXPECT_EQ(dismissals, 2);
    // The sheet closes at once, but the photo reaches the store later, hence the wait of up to
    // five seconds before its fields are read.
    ASSERT_TRUE(runUntil([&] { return sent().size() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(sent()[0].kind, MessageKind::photo);
    EXPECT_EQ(sent()[0].photoPixelWidth, 8);
    capture::setCameraSourceCheck({});
}

TEST_F(LocalFlowSheet, CallsShowTheDarkBackdropWithoutACloseButton) {
    auto t = open(MoreAction::voiceCall);
    EXPECT_TRUE(t->exists(Query::byId("ChatLocalFlow-voiceCall")));
    // The file flow offers 关闭 in this same sheet. A call must not, because leaving that way would
    // skip the hang-up that writes the call record.
    EXPECT_FALSE(t->exists(Query::byText("关闭")));
}

} // namespace
} // namespace zuno

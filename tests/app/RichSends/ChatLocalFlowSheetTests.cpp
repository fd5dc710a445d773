// The local flow sheet driven headlessly: the file importer's cancel and success, the location
// flow through each authorisation state, and the fixed test sends.
#include <gtest/gtest.h>

#include <fstream>

#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/StoreTestSupport.hpp"
#include "tests/app/RichSends/FakeLocation.hpp"

namespace zuno {
namespace {

using namespace convtest;
using namespace ui;
using capture::LocationAuthorization;

class LocalFlowSheet : public ::testing::Test, public StoreFixture {
protected:
    void SetUp() override {
        store = makeStore(std::vector<ConversationSummary>{directRow(7, "Bob", 2)}, std::vector<ChatMessage>{});
        store->setConnectionState(ChatConnectionState::online());
    }

    std::unique_ptr<TestHost> open(MoreAction action, bool uiTests = false) {
        auto manager = std::make_unique<test::FakeLocationManager>();
        auto geocoder = std::make_unique<test::FakeGeocoder>();
        location = manager.get();
        names = geocoder.get();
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
    LocationAuthorization status = LocationAuthorization::authorizedWhenInUse;
    test::FakeLocationManager* location = nullptr;
    test::FakeGeocoder* names = nullptr;
    int dismissals = 0;
};

TEST_F(LocalFlowSheet, TheFileImporterSendsThePickedFileOrClosesOnCancel) {
    auto t = open(MoreAction::file);
    EXPECT_TRUE(t->exists(Query::byId("ChatLocalFlow-file")));
    EXPECT_FALSE(t->exists(Query::byText("发送文件")));
    ASSERT_TRUE(t->tap(Query::byText("选择文件")));
    ASSERT_TRUE(t->completePiece("fileImporter", {}));
    EXPECT_EQ(dismissals, 1) << "an empty pick closes the sheet";
    EXPECT_TRUE(sent().empty());

    auto picked = paths::makeTempDirectory() / "plan.docx";
    std::ofstream(picked) << "x";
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
    auto location = open(MoreAction::location, true);
    ASSERT_TRUE(location->tap(Query::byText("发送测试位置")));
    EXPECT_EQ(dismissals, 2);
    const auto rows = sent();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].documentFilename, "需求草稿.pdf");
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
        EXPECT_EQ(location->locationRequests, 0);
    }

    // Granted: locating on appearance, then the map and the place, then the send.
    status = LocationAuthorization::notDetermined;
    auto t = open(MoreAction::location);
    EXPECT_EQ(location->locationRequests, 1);
    EXPECT_TRUE(t->exists(Query::byText("正在获取位置…")));
    location->fail();
    t->settle();
    ASSERT_TRUE(t->exists(Query::byText("获取当前位置"))) << t->dump();
    ASSERT_TRUE(t->tap(Query::byText("获取当前位置")));
    location->deliver({{31.2304, 121.4737}});
    t->settle();
    EXPECT_TRUE(t->exists(Query::byId("LocationMap")));
    EXPECT_FALSE(t->exists(Query::byText("当前位置"))) << "no title block before the name arrives";
    names->answer({capture::Placemark{.name = "人民广场", .locality = "上海市"}});
    t->settle();
    EXPECT_TRUE(t->exists(Query::byText("人民广场")));
    EXPECT_TRUE(t->exists(Query::byText("上海市")));
    // The header says it too; the button is the one to press.
    ASSERT_TRUE(t->tap(Query{{}, "发送位置", {}, {}, Kind::button})) << t->dump();
    EXPECT_EQ(dismissals, 1);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].text, "人民广场");
    EXPECT_EQ(sent()[0].locationAddress, "上海市");
    EXPECT_DOUBLE_EQ(*sent()[0].locationLat, 31.2304);

    // Access withdrawn while the sheet is open.
    location->changeAuthorization(LocationAuthorization::denied);
    t->settle();
    EXPECT_TRUE(t->exists(Query::byText("位置权限已拒绝，请前往系统设置开启。")));
}

TEST_F(LocalFlowSheet, CallsShowTheDarkBackdropWithoutACloseButton) {
    auto t = open(MoreAction::voiceCall);
    EXPECT_TRUE(t->exists(Query::byId("ChatLocalFlow-voiceCall")));
    EXPECT_FALSE(t->exists(Query::byText("关闭")));
}

} // namespace
} // namespace zuno

/*
 * Drives the QR scanning screen from two inputs, frames delivered to a fake camera and pictures
 * handed to the photo picker, and checks the status line, the message row and the card that offers
 * a user. Bob is the one scanning; Erin is created for each test and Alice is already his friend.
 * The fixture makes the fake camera the default frame source before it mounts the screen, and
 * takes the screen down before it removes the source. Codes are read and users looked up
 * asynchronously, so the cases wait for something visible before they compare texts or counts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Me/MeStore.hpp"
#include "app/Me/ScanQRCodeScreen.hpp"
#include "platform/camera/CameraFrameSource.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/app/MeViews/MeViewsFixture.hpp"
#include "tests/support/FakeCamera.hpp"
#include "tests/support/QrFixtures.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace std::chrono_literals;

namespace {

class ScanScreen : public me_test::MeViewsFixture {
protected:
    // Shared with the default frame source, so a test can deliver frames or change the torch flags
    // while the screen is using it.
    std::shared_ptr<test::FakeCamera> camera = std::make_shared<test::FakeCamera>();
    std::shared_ptr<ZunoSession> session = test::signIn(w, bob);
    std::shared_ptr<MeStore> store = std::make_shared<MeStore>();
    std::shared_ptr<ScanQRCodeScreen> screen;
    std::unique_ptr<TestHost> t;
    // Can be built at construction because Alice's id is known by then. Erin's id only exists
    // after addUser, so erinCode has to wait for SetUp.
    std::string aliceCode = "zunora://user/" + std::to_string(alice) + "?id=@alice";
    std::string erinCode;
    std::int64_t erin = 0;

    void SetUp() override {
        MeViewsFixture::SetUp();
        erin = w.addUser("erin", "Erin");
        erinCode = "zunora://user/" + std::to_string(erin) + "?id=@erin";
        camera->torch = true;
        // The screen is never handed the camera, so the default source is the only link between
        // them and has to be in place before the mount.
        camera::setDefaultFrameSource(camera);
        test::runTask(store->loadCurrentAccount(session));
        screen = std::make_shared<ScanQRCodeScreen>(store);
        t = mountTall(screen, session);
    }
    void TearDown() override {
        // The host goes first, so the screen is no longer mounted when the default source is taken
        // away.
        t.reset();
        camera::setDefaultFrameSource(nullptr);
    }
    // What the camera films: one frame holding the code. The scanner drops frames that come while
    // it still reads one, so the frame gets time to be read, also on a loaded machine.
    void film(const std::string& text) {
        // A failed ASSERT here only returns from film; the calling test goes on and fails at its
        // next wait.
        ASSERT_TRUE(camera->deliver(test::qrPicturePng({text})));
        // The condition is never true, so the full 400 ms pass. A wait for a visible change would
        // not do, since some films are expected to change nothing.
        t->runUntil([&] { return false; }, 400ms);
        t->settle();
    }
    std::string overlay() { return t->exists(Query::byText("已识别好友码")) ? "已识别好友码" : ""; }
    // Reads as empty when the screen has nothing to say, which the checks for an empty message
    // depend on.
    std::string message() { return textIfShown(*t, "ScanMessage"); }
};

// One long session in which state and counters carry over from step to step, so the order of the
// films matters.
TEST_F(ScanScreen, CodesAreRoutedByPrefixAndTheSameCodeIsTakenOnceInItsWindow) {
    EXPECT_TRUE(t->exists(Query::byText("正在扫码")));
    EXPECT_EQ(message(), "等待识别 | 对准好友二维码，或从相册选择图片。");

    film(erinCode);
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("ScanFoundUser")); }));
    EXPECT_TRUE(t->exists(Query::byText("已识别好友码")));
    EXPECT_EQ(textOf(*t, "ScanFoundUser"), "Erin | @erin | 添加好友");
    EXPECT_EQ(message(), "") << "a user offered and nothing else to say";
    EXPECT_EQ(Haptics::played(), 1);
    EXPECT_EQ(calls("user", "profile"), 1);

    // The scanner takes the same code again only after 1.6 s; the screen ignores a repeat anyway.
    film(erinCode);
    EXPECT_EQ(Haptics::played(), 1);
    // 1700 ms is just past the 1.6 s window, so the next frame counts as a new read: the haptic
    // count goes from 1 to 2 while the profile count stays at 1.
    t->advance(1700ms);
    film(erinCode);
    waitFor(*t, [&] { return Haptics::played() == 2; });
    EXPECT_EQ(Haptics::played(), 2) << "taken again after its window";
    EXPECT_EQ(calls("user", "profile"), 1) << "the same text is not looked up again";

    struct Case {
        std::string code, state, error;
    };
    for (const auto& c : std::vector<Case>{{"zunora://group/9", "已识别群二维码", "群二维码入口暂未接入服务端"},
                                           {"zunora://mini/weather", "已识别二维码", "该二维码不是好友添加码"},
                                           {"https://example.test/x", "已识别二维码", "该二维码不是好友添加码"},
                                           {"HTTPS://example.test/x", "二维码格式不支持", "无法识别为 Zunora 二维码"},
                                           {"hello", "二维码格式不支持", "无法识别为 Zunora 二维码"}}) {
        // The result of the wait below is not asserted; when it times out, the separate checks
        // after it show which part differs.
        film(c.code);
        // The picture is read off the main thread, which a loaded machine makes slower than a frame.
        waitFor(*t, [&] { return t->exists(Query::byText(c.state)) && message() == "无法添加 | " + c.error; });
        EXPECT_TRUE(t->exists(Query::byText(c.state))) << c.code;
        EXPECT_EQ(message(), "无法添加 | " + c.error) << c.code;
        EXPECT_TRUE(t->exists(Query::byId("ScanFoundUser"))) << "the earlier card stays: " << c.code;
    }

    // Adding the offered user sends the request; the card goes and the outcome shows.
    film(erinCode);
    // The card has been there all along, so it cannot tell that the code was read again. The
    // refusal left by "hello" going away can.
    ASSERT_TRUE(waitFor(*t, [&] { return message().empty(); }));
    ASSERT_TRUE(t->tap(Query::byId("ScanAddFriend")));
    ASSERT_TRUE(waitFor(*t, [&] { return !t->exists(Query::byId("ScanFoundUser")); }));
    EXPECT_EQ(message(), "已处理 | 好友申请已发送");
    // The size is asserted first, because the next line reads element 0.
    ASSERT_EQ(w.world.incomingRequests(erin).size(), 1u);
    EXPECT_EQ(w.world.incomingRequests(erin)[0].source, 2);

    // One's own code and a friend already listed are refused by the store.
    film("zunora://user/" + std::to_string(bob) + "?id=@bob");
    // The own code is refused at once and no card appears. A friend's code does give a card, and
    // the refusal only comes when the add button is tapped, after which the card stays.
    ASSERT_TRUE(waitFor(*t, [&] { return message() == "无法添加 | invalid_friend_target"; })) << message();
    EXPECT_FALSE(t->exists(Query::byId("ScanFoundUser")));
    film(aliceCode);
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("ScanFoundUser")); }));
    ASSERT_TRUE(t->tap(Query::byId("ScanAddFriend")));
    ASSERT_TRUE(waitFor(*t, [&] { return message() == "无法添加 | friend_already_exists"; })) << message();
    EXPECT_TRUE(t->exists(Query::byId("ScanFoundUser")));
}

TEST_F(ScanScreen, APictureIsReadForItsCodeAndTheOwnCodeOpensInASheet) {
    const auto dir = paths::makeTempDirectory();
    auto write = [&](const std::string& name, const Bytes& bytes) {
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before its path reaches the picker.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    };
    ASSERT_TRUE(t->tap(Query::byText("相册")));
    // An empty list gives a picture without any code: it can be read but holds nothing to
    // recognise. That has to be told apart from the file below, which cannot be read at all.
    ASSERT_TRUE(t->completePiece("photoPicker", {write("blank.png", test::qrPicturePng({}))}));
    ASSERT_TRUE(waitFor(*t, [&] { return message() == "无法添加 | 图片中未识别到二维码"; })) << message();
    EXPECT_TRUE(t->exists(Query::byText("正在扫码"))) << "the status line stays";
    ASSERT_TRUE(t->tap(Query::byText("相册")));
    // Nothing was written under this name, so the read itself fails and a different message is
    // due.
    ASSERT_TRUE(t->completePiece("photoPicker", {(dir / "missing.png").string()}));
    ASSERT_TRUE(waitFor(*t, [&] { return message() == "无法添加 | 图片读取失败"; })) << message();

    ASSERT_TRUE(t->tap(Query::byText("相册")));
    ASSERT_TRUE(t->completePiece("photoPicker", {write("erin.png", test::qrPicturePng({erinCode}))}));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("ScanFoundUser")); }));
    EXPECT_TRUE(t->exists(Query::byText("已识别好友码")));

    ASSERT_TRUE(t->tap(Query::byText("我的二维码")));
    ASSERT_TRUE(t->exists(Query::byId("MyQRCodeScreen")));
    EXPECT_TRUE(t->exists(Query::byText("Bob")));
    ASSERT_TRUE(t->tap(Query::byId("MyQRCodeClose")));
    EXPECT_FALSE(t->exists(Query::byId("MyQRCodeScreen")));
    // The own code lies over the scan screen as a sheet, so closing it has to bring back the card
    // found before.
    EXPECT_TRUE(t->exists(Query::byId("ScanFoundUser"))) << "the screen is as it was";
}

TEST_F(ScanScreen, ATorchThatCannotSwitchSaysSoAndKeepsTheFlag) {
    // The camera still reports a torch, as SetUp set it; only the switching fails. The button
    // turns to "关灯" all the same, so the label follows the requested state and not the lamp.
    camera->torchWorks = false;
    ASSERT_TRUE(t->tap(Query::byText("照亮")));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText("手电筒不可用")); }));
    EXPECT_TRUE(t->exists(Query::byText("关灯")));
}

} // namespace

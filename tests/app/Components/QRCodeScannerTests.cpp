/*
 * Tests the scanner's Coordinator on a fake camera and a hand-moved clock, then the whole scanner
 * view and its overlay, action bar and message card in a TestHost. Camera work is queued, so most
 * checks follow a runUntilIdle(), and some leave it out on purpose to show what happens at once.
 * Codes reach the Coordinator either as ready-made batches through metadataOutput() or as pictures
 * that the camera delivers and the scanner has to read. Tests that install a clock or a default
 * camera take it out again at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Components/ZunoQRCodeScannerChrome.hpp"
#include "app/Components/ZunoQRCodeScannerView.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/ui/PlatformServices.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/support/FakeCamera.hpp"
#include "tests/support/QrFixtures.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace std::chrono_literals;
using Coordinator = ZunoQRCodeScannerView::Coordinator;

namespace {

// A coordinator over a scripted camera on a hand-moved clock.
struct ScannerFixture : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<test::FakeCamera> camera = std::make_shared<test::FakeCamera>();
    std::vector<std::string> codes, states;
    std::shared_ptr<Coordinator> coordinator;

    // The clock is installed before the coordinator is built, and the haptics are reset because a
    // test counts how many were played.
    void SetUp() override {
        setClock(clock);
        Haptics::reset();
        coordinator = std::make_shared<Coordinator>([this](const std::string& c) { codes.push_back(c); },
                                                    [this](const std::string& s) { states.push_back(s); }, camera);
    }
    // The clock is shared beyond the fixture, so it is taken out here; later tests would otherwise
    // run on time that nobody advances.
    void TearDown() override { setClock(nullptr); }
    // Hands over codes as if they had just been read from one frame, without camera or picture. A
    // nullopt is a code that has no text.
    void batch(std::vector<std::optional<std::string>> b) { coordinator->metadataOutput(b); }
};

TEST_F(ScannerFixture, PermissionStatesMapToTheirTexts) {
    struct Case {
        int status;
        std::vector<std::string> states;
        int opens;
    };
    for (const Case& c : {Case{camera::denied, {"未获得相机权限"}, 0}, Case{camera::restricted, {"未获得相机权限"}, 0},
                          Case{7, {"相机状态不可用"}, 0}, Case{camera::authorized, {"正在扫码"}, 1}}) {
        auto cam = std::make_shared<test::FakeCamera>();
        cam->status = c.status;
        std::vector<std::string> seen;
        auto co = std::make_shared<Coordinator>(nullptr, [&](const std::string& s) { seen.push_back(s); }, cam);
        co->attach();
        runUntilIdle();
        EXPECT_EQ(seen, c.states) << c.status;
        EXPECT_EQ(cam->openCalls, c.opens) << c.status;
        // The expected number of opens doubles as the running state: 1 means opened and running, 0
        // means neither.
        EXPECT_EQ(cam->isRunning(), c.opens == 1) << c.status;
    }
}

TEST_F(ScannerFixture, FirstUseAsksBeforeTheCameraStarts) {
    camera->status = camera::notDetermined;
    coordinator->attach();
    EXPECT_EQ(states, std::vector<std::string>{"等待相机权限"}) << "shown before the prompt, at once";
    // Draining the queue before the answer shows that the camera stays closed for as long as the
    // prompt is open.
    runUntilIdle();
    EXPECT_EQ(camera->openCalls, 0);
    camera->answer(true);
    runUntilIdle();
    EXPECT_EQ(states, (std::vector<std::string>{"等待相机权限", "正在扫码"}));
    EXPECT_TRUE(camera->isRunning());

    auto refused = std::make_shared<test::FakeCamera>();
    refused->status = camera::notDetermined;
    std::vector<std::string> seen;
    auto co = std::make_shared<Coordinator>(nullptr, [&](const std::string& s) { seen.push_back(s); }, refused);
    co->attach();
    refused->answer(false);
    runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"等待相机权限", "未获得相机权限"}));
    EXPECT_EQ(refused->openCalls, 0);
}

TEST_F(ScannerFixture, AnAnswerAfterTheScannerWentIsIgnored) {
    camera->status = camera::notDetermined;
    coordinator->attach();
    // Drops the test's only reference while the permission answer is outstanding. The pending
    // callback must not keep the coordinator alive, or the answer would still open the camera.
    coordinator.reset();
    camera->answer(true);
    runUntilIdle();
    EXPECT_EQ(camera->openCalls, 0);
    EXPECT_EQ(states, std::vector<std::string>{"等待相机权限"});
}

TEST_F(ScannerFixture, NoCameraIsSaid) {
    // Permission is not the obstacle here: opening itself fails, so the scanning text is never
    // reported.
    camera->opens = false;
    coordinator->attach();
    runUntilIdle();
    EXPECT_EQ(states, std::vector<std::string>{"当前设备没有可用相机"});
    EXPECT_FALSE(camera->isRunning());
}

TEST_F(ScannerFixture, AStopQueuedDuringConfigurationEndsStopped) {
    coordinator->attach();
    coordinator->stop();
    // Neither step has run before this point. They run in the order they were queued, so the
    // camera starts once and is then stopped; the other order would leave it running.
    runUntilIdle();
    EXPECT_EQ(camera->startCalls, 1);
    EXPECT_EQ(camera->stopCalls, 1);
    EXPECT_FALSE(camera->isRunning());
    EXPECT_EQ(states, std::vector<std::string>{"正在扫码"});

    // Gone before its queued configuration ran: nothing starts, and the stop still runs.
    auto other = std::make_shared<test::FakeCamera>();
    auto co = std::make_shared<Coordinator>(nullptr, nullptr, other);
    co->attach();
    co->stop();
    co.reset();
    runUntilIdle();
    EXPECT_EQ(other->startCalls, 0);
    EXPECT_FALSE(other->isRunning());
}

TEST_F(ScannerFixture, ASecondConfigurationOnlyRestarts) {
    coordinator->attach();
    runUntilIdle();
    coordinator->stop();
    runUntilIdle();
    coordinator->attach();
    runUntilIdle();
    // Opening happens once per coordinator and starting once per attach(), so two rounds give 1
    // and 2. The scanning text is reported again as well.
    EXPECT_EQ(camera->openCalls, 1);
    EXPECT_EQ(camera->startCalls, 2);
    EXPECT_EQ(states, (std::vector<std::string>{"正在扫码", "正在扫码"}));
}

TEST_F(ScannerFixture, RepeatsOfOneCodeWaitOutTheWindowOthersPassAtOnce) {
    batch({"zunora://user/1"});
    EXPECT_EQ(Haptics::last(), "success");
    EXPECT_EQ(Haptics::played(), 1);
    // The window for a repeat is 1600 ms and its end still counts as inside. At exactly 1600 ms
    // the code is dropped, and at 1601 ms it passes.
    clock->advance(1600ms);
    batch({" zunora://user/1\n"});  // trims to the same text, exactly at the window's end
    clock->advance(1ms);
    batch({"zunora://user/1"});
    batch({"zunora://user/2"});
    // Only the latest code is remembered. After user/2 the text user/1 is new again and passes,
    // although no time has gone by.
    batch({"zunora://user/1"});
    batch({"zunora://user/2", "zunora://user/3"});  // only the first of a batch counts
    EXPECT_EQ(codes, (std::vector<std::string>{"zunora://user/1", "zunora://user/1", "zunora://user/2", "zunora://user/1",
                                               "zunora://user/2"}));
    // One haptic for each of the five delivered codes; the dropped repeat gives none.
    EXPECT_EQ(Haptics::played(), 5);
}

TEST_F(ScannerFixture, CodesWithoutTextAreIgnoredAndNotRemembered) {
    batch({"A"});
    // The first entry decides for the whole batch. It has no text, so B is not tried in its place.
    batch({std::nullopt, "B"});
    batch({"   \n"});
    batch({});
    batch({"A"});  // still within the window of the first A: nothing between counted
    EXPECT_EQ(codes, std::vector<std::string>{"A"});
}

TEST_F(ScannerFixture, FramesAreReadForCodes) {
    coordinator->attach();
    runUntilIdle();
    ASSERT_TRUE(camera->deliver(test::qrPicturePng({"  zunora://user/9?id=@nine  "})));
    ASSERT_TRUE(runUntil([&] { return !codes.empty(); }, 5s));
    EXPECT_EQ(codes, std::vector<std::string>{"zunora://user/9?id=@nine"});
    // The camera accepts the delivery, but the bytes are no picture. Such a frame is passed over
    // and adds no code.
    ASSERT_TRUE(camera->deliver(bytesOf("not a frame")));
    runUntilIdle();
    EXPECT_EQ(codes.size(), 1u);
}

TEST_F(ScannerFixture, TorchFollowsTheFlagOnceTheCameraIsConfigured) {
    camera->torch = true;
    coordinator->updateTorch(true);  // before configuration: nothing
    coordinator->attach();
    runUntilIdle();
    // The flag given before attach() is not kept and applied later, so a caller has to send it
    // again once the camera is configured.
    EXPECT_TRUE(camera->torchRequests.empty());
    coordinator->updateTorch(true);
    coordinator->updateTorch(false);
    runUntilIdle();
    EXPECT_EQ(camera->torchRequests, (std::vector<bool>{true, false}));
    // The camera still has a torch but fails to switch it, which is reported, unlike a camera
    // without a torch further down.
    camera->torchWorks = false;
    coordinator->updateTorch(true);
    runUntilIdle();
    EXPECT_EQ(states.back(), "手电筒不可用");

    auto dark = std::make_shared<test::FakeCamera>();  // no torch: nothing happens, nothing is said
    std::vector<std::string> seen;
    auto co = std::make_shared<Coordinator>(nullptr, [&](const std::string& s) { seen.push_back(s); }, dark);
    co->attach();
    co->updateTorch(true);
    runUntilIdle();
    EXPECT_TRUE(dark->torchRequests.empty());
    EXPECT_EQ(seen, std::vector<std::string>{"正在扫码"});
}

// The scanner with its overlay and action bar, as a scan screen stacks them.
struct ScanScreen : Component {
    State<bool> torch{false};
    // Setting this to false replaces the whole stack with a text, which takes the scanner out of
    // the tree.
    State<bool> showing{true};
    // Carries the text from the scanner's callback to the overlay: the callback assigns it, and
    // the next drawing of body() passes it on.
    State<std::string> status{""};
    std::vector<std::string> codes;
    int myCode = 0, album = 0;
    View body() override {
        if (!*showing) return Text("closed");
        return VStack({ZStack({ZunoQRCodeScannerView::make({torch.binding(), [this](const std::string& c) { codes.push_back(c); },
                                                              [this](const std::string& s) { status = s; }}),
                               ZunoQRCodeScannerOverlay{*status}.body()}),
                       ZunoQRCodeScannerActionBar{torch.binding(), [this] { ++myCode; }, [this] { ++album; }}.body()});
    }
};

TEST(ZunoQRCodeScannerView, ScreenShowsStatusDeliversCodesAndStopsWhenRemoved) {
    auto camera = std::make_shared<test::FakeCamera>();
    camera->torch = true;
    // ScanScreen passes no camera to make(), so the fake has to be the default source before the
    // host builds the view.
    camera::setDefaultFrameSource(camera);
    auto screen = std::make_shared<ScanScreen>();
    TestHost t(screen);
    t.settle();
    EXPECT_TRUE(t.exists(Query::byText("正在扫码"))) << t.dump();
    EXPECT_TRUE(camera->isRunning());

    // The label names what a tap will do, so it changes with the shared torch flag: the first text
    // while it is off, the other while it is on.
    ASSERT_TRUE(t.tap(Query::byText("照亮")));
    EXPECT_TRUE(t.exists(Query::byText("关灯")));
    EXPECT_TRUE(t.exists(Query::bySymbol("flashlight.off.fill")));
    EXPECT_EQ(camera->torchRequests.back(), true) << "the view update applies the flag";
    ASSERT_TRUE(t.tap(Query::byText("关灯")));
    EXPECT_EQ(camera->torchRequests.back(), false);
    t.tap(Query::byText("我的二维码"));
    t.tap(Query::byText("相册"));
    EXPECT_EQ(screen->myCode, 1);
    EXPECT_EQ(screen->album, 1);

    // Here a code takes the full way: picture, reader, coordinator, the view's callback and the
    // screen's list.
    ASSERT_TRUE(camera->deliver(test::qrPicturePng({"zunora://user/3?id=@c"})));
    ASSERT_TRUE(t.runUntil([&] { return !screen->codes.empty(); }));
    EXPECT_EQ(screen->codes, std::vector<std::string>{"zunora://user/3?id=@c"});

    screen->showing = false;
    t.settle();
    EXPECT_FALSE(camera->isRunning()) << "removing the scanner stops the capture";
    camera::setDefaultFrameSource(nullptr);
}

TEST(ZunoQRCodeScannerChrome, OverlayPassesTouchesAndCardShowsItsTexts) {
    struct Chrome : Component {
        View body() override {
            return VStack({ZunoQRCodeScannerOverlay{""}.body(),
                           ZunoQRCodeScannerMessageCard{"checkmark.circle", "已识别", "zunora://user/3", ZunoTheme::primary()}.body()});
        }
    };
    TestHost t(std::make_shared<Chrome>());
    auto texts = t.texts();
    EXPECT_EQ(texts, (std::vector<std::string>{"", "已识别", "zunora://user/3"})) << "an empty status still draws its pill";
    bool overlayIgnoresTouches = false;
    // Hit testing can be switched off on the gradient itself or on a node around it, so the walk
    // goes up through the parents to the root.
    for (auto* n = t.find(Query::byKind(Kind::gradient)); n; n = n->parent)
        if (!n->hitTesting) overlayIgnoresTouches = true;
    EXPECT_TRUE(overlayIgnoresTouches);
    auto* subtitle = t.find(Query::byText("zunora://user/3"));
    ASSERT_TRUE(subtitle);
    // Checked first because the next line dereferences the modifier. Its argument is compared as
    // text, hence "2" in quotes.
    ASSERT_TRUE(subtitle->mod("lineLimit"));
    EXPECT_EQ(subtitle->mod("lineLimit")->arg("max"), "2");
}

} // namespace

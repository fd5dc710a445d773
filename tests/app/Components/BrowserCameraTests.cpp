/*
 * Runs the scanner's Coordinator over a real BrowserCamera whose page is scripted, so the requests
 * camera.open, camera.frame and camera.close get prepared answers. Rig wires the three together
 * and collects the codes and status texts that the scanner reports. Handlers are set before
 * attach(), which starts the requests, and the tests then run the main executor until the expected
 * effect appears. They cover how the page's answers become states, how frames stop, and how a lost
 * page is opened again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Components/ZunoQRCodeScannerView.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/ui/PlatformServices.hpp"
#include "platform/web/BrowserCamera.hpp"
#include "tests/support/QrFixtures.hpp"
#include "tests/support/ScriptedDevicePage.hpp"

using namespace zuno;
using namespace std::chrono_literals;
using Coordinator = ZunoQRCodeScannerView::Coordinator;

namespace {

using ScriptedPage = test::ScriptedDevicePage;

ScriptedPage::Handler fails(std::string code) { return ScriptedPage::fails(std::move(code)); }
// The reply is an empty JSON object, and the optional bytes stand for the picture uploaded with
// it.
ScriptedPage::Handler answers(std::optional<Bytes> bytes = std::nullopt) { return ScriptedPage::answers(nlohmann::json::object(), std::move(bytes)); }

// A scanner over the browser camera over a scripted page.
struct Rig {
    std::shared_ptr<ScriptedPage> page = std::make_shared<ScriptedPage>();
    // The camera asks for its channel through a lambda that reads this pointer, so a test can set
    // it to null to have no page while the script in page stays usable.
    std::shared_ptr<ui::DeviceChannel> connected = page;
    // Members are built in declaration order, so page and connected must come before cam, and cam
    // before scanner. The lambdas capture this, so a Rig must not be copied or moved. The 1 ms
    // interval keeps the tests short.
    std::shared_ptr<camera::BrowserCamera> cam = std::make_shared<camera::BrowserCamera>(
        [this] { return connected; }, camera::BrowserCamera::Options{.frameInterval = 1ms, .frameTimeout = 2s});
    std::vector<std::string> codes, states;
    std::shared_ptr<Coordinator> scanner = std::make_shared<Coordinator>(
        [this](const std::string& c) { codes.push_back(c); }, [this](const std::string& s) { states.push_back(s); }, cam);

    Rig() {
        ui::Haptics::reset();
        page->handlers["camera.close"] = answers();
    }
    // Frames are stopped and the queue is drained while codes and states still exist, because the
    // scanner's callbacks write to them.
    ~Rig() {
        cam->stopFrames();
        runUntilIdle();
    }
};

struct BrowserCameraTest : ::testing::Test, Rig {};

TEST(BrowserCamera, WhatThePageAnswersBecomesTheScannersState) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> page;
        // Among the failures in the table only a refusal becomes denied. A missing camera or page
        // leaves the status at notDetermined.
        int status;
        std::vector<std::string> states;
    };
    const std::vector<Case> cases = {
        {"opened", [](Rig& t) { t.page->handlers["camera.open"] = answers(); }, camera::authorized,
         {"等待相机权限", "正在扫码"}},
        {"refused", [](Rig& t) { t.page->handlers["camera.open"] = fails("denied"); }, camera::denied,
         {"等待相机权限", "未获得相机权限"}},
        {"no camera", [](Rig& t) { t.page->handlers["camera.open"] = fails("no-camera"); },
         camera::notDetermined, {"等待相机权限", "当前设备没有可用相机"}},
        {"no page", [](Rig& t) { t.connected = nullptr; }, camera::notDetermined,
         {"等待相机权限", "当前设备没有可用相机"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        t.page->handlers["camera.frame"] = answers();
        c.page(t);
        t.scanner->attach();
        // Waits for the expected number of states and then drains the queue, so one state too many
        // would still show in the comparison.
        ASSERT_TRUE(runUntil([&] { return t.states.size() >= c.states.size(); }, 5s));
        runUntilIdle();
        EXPECT_EQ(t.states, c.states);
        EXPECT_EQ(t.cam->authorizationStatus(), c.status);
        EXPECT_FALSE(t.cam->hasTorch());
    }
}

TEST_F(BrowserCameraTest, FramesFromThePageAreReadUntilTheScannerStops) {
    page->handlers["camera.open"] = answers();
    page->handlers["camera.frame"] = answers(test::qrPicturePng({"zunora://user/7?id=user_7"}));
    scanner->attach();
    ASSERT_TRUE(runUntil([&] { return !codes.empty(); }, 5s));
    EXPECT_EQ(codes, std::vector<std::string>{"zunora://user/7?id=user_7"});
    const auto& frameRequest = page->asked.back();
    EXPECT_EQ(frameRequest.name, "camera.frame");
    EXPECT_GT(frameRequest.maxUploadBytes, 0u) << "the frame comes as an upload";
    EXPECT_TRUE(frameRequest.timeout.has_value()) << "a page that stops answering cannot hold the scanner";

    scanner->stop();
    ASSERT_TRUE(runUntil([&] { return page->count("camera.close") == 1; }, 5s));
    EXPECT_FALSE(cam->isRunning());
    const int frames = page->count("camera.frame");
    // The condition never holds, so this just runs the executor for 30 ms, time for about thirty
    // more frames at the 1 ms interval.
    runUntil([] { return false; }, 30ms);
    EXPECT_EQ(page->count("camera.frame"), frames) << "no frame is asked for after the stop";
}

TEST_F(BrowserCameraTest, APageThatGoesAwayEndsTheStreamAndTheNextScannerOpensAgain) {
    page->handlers["camera.open"] = answers();
    page->handlers["camera.frame"] = fails("unavailable");
    scanner->attach();
    // Exactly one frame request: the first failure ends the stream and is not retried.
    ASSERT_TRUE(runUntil([&] { return page->count("camera.frame") == 1 && !cam->isRunning(); }, 5s));
    EXPECT_FALSE(cam->isOpen());
    EXPECT_EQ(cam->authorizationStatus(), camera::notDetermined) << "whether it may open again is found by trying";

    page->handlers["camera.frame"] = answers(test::qrPicturePng({"again"}));
    auto next = std::make_shared<Coordinator>([this](const std::string& c) { codes.push_back(c); }, [](const std::string&) {}, cam);
    next->attach();
    ASSERT_TRUE(runUntil([&] { return !codes.empty(); }, 5s));
    EXPECT_EQ(codes, std::vector<std::string>{"again"});
    // One open for each scanner: the camera was closed when the page went away, so the second
    // scanner could not reuse it.
    EXPECT_EQ(page->count("camera.open"), 2);
    next->stop();
    runUntilIdle();
}

} // namespace

/*
 * Tests how BrowserCameraSource turns a page's answers into captured files and into an
 * availability flag. The fixture gives the camera a scripted page, small size caps and a directory
 * maker; its tests script answers by request name, run a capture to its result, then check the
 * returned value, the file on disk and the request the page saw. Availability is state that
 * outlives a single call: it is assumed at first, settled by the page's answer, and moved again by
 * how later captures end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/web/BrowserCameraSource.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/ScriptedDevicePage.hpp"

using namespace zuno;
using namespace zuno::capture;
using test::ScriptedDevicePage;
using Mode = BrowserCameraSource::Mode;

namespace {

struct CameraTest : ::testing::Test {
    std::filesystem::path root = paths::makeTempDirectory();
    std::shared_ptr<ScriptedDevicePage> page = std::make_shared<ScriptedDevicePage>();
    // The camera gets a callback that reads this pointer, not the page itself, so setting it to
    // nullptr takes the page away from a camera that already exists.
    std::shared_ptr<ui::DeviceChannel> connected = page;
    int directories = 0;
    // Declared last because its callbacks use the members above through this. The two caps differ,
    // 100 and 200, so a request shows which mode's limit was applied.
    std::unique_ptr<BrowserCameraSource> camera = std::make_unique<BrowserCameraSource>(
        [this] { return connected; }, BrowserCameraSource::Options{.maxPhotoBytes = 100, .maxVideoBytes = 200, .makeDirectory = [this] {
                                                                      // The counter is raised before it is used, so the
                                                                      // first directory made is shot1.
                                                                      auto dir = root / ("shot" + std::to_string(++directories));
                                                                      paths::ensurePrivateDirectory(dir);
                                                                      return dir;
                                                                  }});
    ~CameraTest() override {
        // The camera removes its own captures when it goes, so it must go before the root does;
        // left to member destruction, it would run after remove_all.
        camera.reset();
        std::filesystem::remove_all(root);
    }
    std::optional<CameraCapture> capture(Mode mode) { return test::runTask(camera->capture(mode)); }
};

TEST_F(CameraTest, ACaptureIsWrittenAsItsKindWithTheItemsEachPieceExpects) {
    struct Case {
        const char* name;
        Mode mode;
        std::string pageType;
        std::string mediaType, extension;
        std::size_t cap;
    };
    // The mode picks the media type and the cap, while the page's type only helps to pick the
    // extension. The unknown type "../../x" still gives a .webm file, so its text does not end up
    // in the path.
    const std::vector<Case> cases = {
        {"photo", Mode::photo, "image/jpeg", "public.image", ".jpg", 100},
        {"mp4 clip", Mode::video, "video/mp4;codecs=avc1", "public.movie", ".mp4", 200},
        {"webm clip", Mode::video, "video/webm", "public.movie", ".webm", 200},
        {"clip of a type nobody named", Mode::video, "../../x", "public.movie", ".webm", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->handlers["camera.capture"] = ScriptedDevicePage::answers({{"type", c.pageType}}, std::vector<std::uint8_t>{1, 2, 3});
        auto shot = capture(c.mode);
        ASSERT_TRUE(shot.has_value());
        EXPECT_EQ(shot->mediaType, c.mediaType);
        EXPECT_EQ(shot->file.extension(), c.extension);
        // The path has the form root/shotN/name.ext, hence two steps up to reach the root.
        EXPECT_EQ(shot->file.parent_path().parent_path(), root) << "inside a directory of ours";
        // A UUID in text form is 32 hex digits and 4 hyphens, 36 characters.
        EXPECT_EQ(shot->file.stem().string().size(), 36u) << "named by a new UUID";
        std::ifstream in(shot->file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\1\2\3"));

        const auto* asked = page->last("camera.capture");
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(asked->args.at("mode"), c.mode == Mode::video ? "video" : "photo");
        EXPECT_EQ(asked->maxUploadBytes, c.cap);
        EXPECT_FALSE(asked->timeout.has_value()) << "the person shoots when ready";

        // The item list is the media type followed by the path, in that order.
        EXPECT_EQ(BrowserCameraSource::systemCameraItems(shot), (std::vector<std::string>{c.mediaType, shot->file.string()}));
    }
    const auto first = root / "shot1";
    camera.reset();
    EXPECT_FALSE(std::filesystem::exists(first)) << "the captures go with the camera";
}

TEST_F(CameraTest, RefusalsCancelAndAPageWithoutACameraMakesItUnavailableUntilOneWorks) {
    struct Case {
        const char* name;
        std::function<void(CameraTest&)> page;
        bool availableAfter;
    };
    // The first three failures concern one shot and leave the camera available. Only "no-camera"
    // and a missing page say that there is nothing to shoot with.
    const std::vector<Case> cases = {
        {"cancelled", [](CameraTest& t) { t.page->handlers["camera.capture"] = ScriptedDevicePage::fails("cancelled"); }, true},
        {"refused", [](CameraTest& t) { t.page->handlers["camera.capture"] = ScriptedDevicePage::fails("denied"); }, true},
        {"no bytes", [](CameraTest& t) { t.page->handlers["camera.capture"] = ScriptedDevicePage::answers({{"type", "image/jpeg"}}); }, true},
        {"no camera", [](CameraTest& t) { t.page->handlers["camera.capture"] = ScriptedDevicePage::fails("no-camera"); }, false},
        {"no page", [](CameraTest& t) { t.connected = nullptr; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One camera serves all the cases, so the page and its handlers are put back before each
        // case breaks them in its own way.
        connected = page;
        page->handlers.clear();
        page->handlers["camera.devices"] = ScriptedDevicePage::answers({{"video", true}});
        EXPECT_TRUE(camera->isAvailable());
        c.page(*this);
        EXPECT_EQ(capture(Mode::photo), std::nullopt);
        EXPECT_EQ(BrowserCameraSource::systemCameraItems(std::nullopt), std::nullopt);
        EXPECT_EQ(camera->isAvailable(), c.availableAfter);
        // A camera that works again is available again.
        connected = page;
        // A successful capture lifts the unavailable mark left by "no-camera". The next case
        // relies on this, since it starts by expecting an available camera.
        page->handlers["camera.capture"] = ScriptedDevicePage::answers({{"type", "image/jpeg"}}, std::vector<std::uint8_t>{9});
        EXPECT_TRUE(capture(Mode::photo).has_value());
        EXPECT_TRUE(camera->isAvailable());
    }
}

TEST_F(CameraTest, ThePageIsAskedOnceWhetherItHasACamera) {
    struct Case {
        const char* name;
        ScriptedDevicePage::Handler devices;
        bool available;
    };
    // Only a real boolean false counts as having no camera. A failed request, or the string "no"
    // in place of a boolean, leaves the assumption of a camera standing.
    const std::vector<Case> cases = {
        {"has one", ScriptedDevicePage::answers({{"video", true}}), true},
        {"has none", ScriptedDevicePage::answers({{"video", false}}), false},
        {"cannot say", ScriptedDevicePage::fails("unsupported"), true},
        {"says nonsense", ScriptedDevicePage::answers({{"video", "no"}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is remembered per camera, so each case needs a new one; the page is shared,
        // so its record of requests is cleared instead.
        auto fresh = std::make_unique<BrowserCameraSource>([this] { return connected; });
        page->asked.clear();
        page->handlers["camera.devices"] = c.devices;
        EXPECT_TRUE(fresh->isAvailable()) << "a camera is assumed until the page has answered";
        runUntilIdle();
        EXPECT_EQ(fresh->isAvailable(), c.available);
        // The second look gives the same result without another request, which the count of 1
        // below confirms.
        EXPECT_EQ(fresh->isAvailable(), c.available);
        EXPECT_EQ(page->count("camera.devices"), 1);
    }
    // A page that said it has none but then takes a picture has one after all.
    auto fresh = std::make_unique<BrowserCameraSource>([this] { return connected; });
    page->handlers["camera.devices"] = ScriptedDevicePage::answers({{"video", false}});
    // Called only to have the page asked; the answer arrives when the executor runs, so the result
    // here is of no interest.
    fresh->isAvailable();
    runUntilIdle();
    ASSERT_FALSE(fresh->isAvailable());
    page->handlers["camera.capture"] = ScriptedDevicePage::answers({{"type", "image/jpeg"}}, std::vector<std::uint8_t>{9});
    EXPECT_TRUE(test::runTask(fresh->capture(Mode::photo)).has_value());
    EXPECT_TRUE(fresh->isAvailable());
}

// A piece that names no mode gets a photo.
TEST(BrowserCameraSource, ThePiecesModeOption) {
    EXPECT_EQ(BrowserCameraSource::modeOf({{"mode", "video"}}), Mode::video);
    EXPECT_EQ(BrowserCameraSource::modeOf({{"mode", "photo"}}), Mode::photo);
    EXPECT_EQ(BrowserCameraSource::modeOf({}), Mode::photo);
}

} // namespace

/*
 * Tests how BrowserLocationManager turns a page's permission state and position answers into
 * delegate calls. A rig joins a scripted page, a recording delegate and the manager; since the
 * work is asynchronous, tests run the executor until it is idle before they look at what was
 * heard. Making the manager already causes one authorization report, so tests of position requests
 * clear the record first. The last test checks the two conversions directly, without a page.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/MainExecutor.hpp"
#include "platform/async/Promise.hpp"
#include "platform/web/BrowserLocation.hpp"
#include "tests/support/ScriptedDevicePage.hpp"

using namespace zuno;
using namespace zuno::capture;
using namespace std::chrono_literals;
using test::ScriptedDevicePage;
using Auth = LocationAuthorization;

namespace {

// What the manager told its delegate, in order.
struct Recorder final : LocationManagerDelegate {
    std::vector<std::string> heard;
    std::vector<LocationCoordinate> fixes;
    // Must be set before any authorization callback arrives, because that callback reads the
    // status through it.
    LocationManager* manager = nullptr;
    void didUpdateLocations(const std::vector<LocationCoordinate>& locations) override {
        heard.push_back("fix");
        fixes = locations;
    }
    void didFail(const std::string& error) override { heard.push_back("fail " + error); }
    void didChangeAuthorization() override {
        // The status is read from the manager during the callback, so the recorded text also shows
        // that the new status was in place before the delegate was told.
        heard.push_back("authorization " + std::to_string(static_cast<int>(manager->authorizationStatus())));
    }
};

// Builds the same text as the recorder, so expected and heard entries can be compared as strings.
std::string authorization(Auth a) { return "authorization " + std::to_string(static_cast<int>(a)); }

struct Rig {
    std::shared_ptr<ScriptedDevicePage> page = std::make_shared<ScriptedDevicePage>();
    std::shared_ptr<ui::DeviceChannel> connected = page;
    Recorder delegate;
    // Declared after the delegate and so destroyed before it; the manager does not outlive the
    // object it reports to.
    std::unique_ptr<BrowserLocationManager> manager;

    explicit Rig(std::string permission = "prompt") {
        page->handlers["location.status"] = ScriptedDevicePage::answers({{"state", permission}});
    }
    // Kept apart from the constructor so that a test can change the page's answers, or remove the
    // page, before the manager first asks.
    void make() {
        manager = std::make_unique<BrowserLocationManager>([this] { return connected; },
                                                           BrowserLocationManager::Options{.fixTimeout = 1500ms});
        // This comes before setDelegate and before the executor runs, so the recorder has its
        // manager by the time the first report arrives.
        delegate.manager = manager.get();
        manager->setDelegate(&delegate);
        runUntilIdle();
    }
};

TEST(BrowserLocation, ThePagesPermissionIsLearntOnceAndReported) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> page;
        Auth status;
    };
    // A state that is not a string, like 7, and a page that cannot say are both treated as not yet
    // determined. A missing page is different: without it no permission can be asked for, and the
    // status is restricted.
    const std::vector<Case> cases = {
        {"granted", [](Rig& r) { r.page->handlers["location.status"] = ScriptedDevicePage::answers({{"state", "granted"}}); }, Auth::authorizedWhenInUse},
        {"denied", [](Rig& r) { r.page->handlers["location.status"] = ScriptedDevicePage::answers({{"state", "denied"}}); }, Auth::denied},
        {"prompt", [](Rig&) {}, Auth::notDetermined},
        {"unknown state", [](Rig& r) { r.page->handlers["location.status"] = ScriptedDevicePage::answers({{"state", 7}}); }, Auth::notDetermined},
        {"page cannot say", [](Rig& r) { r.page->handlers["location.status"] = ScriptedDevicePage::fails("unsupported"); }, Auth::notDetermined},
        {"no page", [](Rig& r) { r.connected = nullptr; }, Auth::restricted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        c.page(r);
        r.make();
        EXPECT_EQ(r.manager->authorizationStatus(), c.status);
        // Exactly one report is expected, even where the status ends as notDetermined.
        EXPECT_EQ(r.delegate.heard, std::vector<std::string>{authorization(c.status)});
    }
}

TEST(BrowserLocation, APositionRequestEndsInAFixOrAFailure) {
    struct Case {
        const char* name;
        ScriptedDevicePage::Handler page;
        std::vector<std::string> heard;
        Auth status;
    };
    // The page starts at "prompt", so the outcome of the request moves the status. A fix implies
    // permission, though only the fix is reported; a refusal reports the new authorization first
    // and then the failure. The other failures say nothing about permission and leave it
    // undetermined. Latitude 95 lies beyond 90, so that answer fails as invalid.
    const std::vector<Case> cases = {
        {"fix", ScriptedDevicePage::answers({{"latitude", 31.2304}, {"longitude", 121.4737}}), {"fix"}, Auth::authorizedWhenInUse},
        {"refused at the prompt", ScriptedDevicePage::fails("denied"), {authorization(Auth::denied), "fail denied"}, Auth::denied},
        {"no position", ScriptedDevicePage::fails("position-unavailable"), {"fail position-unavailable"}, Auth::notDetermined},
        {"page gave up", ScriptedDevicePage::fails("timeout"), {"fail timeout"}, Auth::notDetermined},
        {"not a position", ScriptedDevicePage::answers({{"latitude", 95.0}, {"longitude", 0.0}}), {"fail invalid"}, Auth::notDetermined},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.page->handlers["location.current"] = c.page;
        r.make();
        // Drops the report made at start-up, leaving only what the requests below cause.
        r.delegate.heard.clear();
        r.manager->requestWhenInUseAuthorization();
        r.manager->requestLocation();
        runUntilIdle();
        EXPECT_EQ(r.delegate.heard, c.heard);
        EXPECT_EQ(r.manager->authorizationStatus(), c.status);
        const auto* asked = r.page->last("location.current");
        ASSERT_NE(asked, nullptr);
        // The 1500ms option reaches the page as a plain number of milliseconds.
        EXPECT_EQ(asked->args.at("timeout"), 1500) << "the page's own time limit";
        ASSERT_TRUE(asked->timeout.has_value());
        // With the longer wait on the host's side, the page's own "timeout" failure has time to
        // arrive before the host gives up.
        EXPECT_GT(*asked->timeout, std::chrono::steady_clock::duration(1500ms)) << "the host waits longer than the page looks";
    }
    Rig r;
    r.page->handlers["location.current"] = ScriptedDevicePage::answers({{"latitude", 31.2304}, {"longitude", 121.4737}});
    r.make();
    r.manager->requestLocation();
    runUntilIdle();
    // The loop compared only the kinds of event; this checks the values and that latitude comes
    // before longitude.
    EXPECT_EQ(r.delegate.fixes, (std::vector<LocationCoordinate>{{31.2304, 121.4737}}));
}

TEST(BrowserLocation, OneRequestAtATimeAndNothingReachesADelegateThatWent) {
    Rig r;
    // Holds the page's answer back until the test lets it go. It is shared because the handler and
    // the test both need it.
    auto gate = std::make_shared<Promise<bool>>();
    r.page->handlers["location.current"] = [gate](const ui::DeviceRequest&) -> Task<ui::DeviceReply> {
        co_await gate->wait();
        co_return ui::DeviceReply{{{"latitude", 1.5}, {"longitude", 2.5}}, std::nullopt};
    };
    r.make();
    r.delegate.heard.clear();
    r.manager->requestLocation();
    // Made while the first request is still waiting, so it is dropped: the page is asked once and
    // one fix is heard.
    r.manager->requestLocation();
    runUntilIdle();
    EXPECT_EQ(r.page->count("location.current"), 1);
    gate->fulfil(true);
    runUntilIdle();
    EXPECT_EQ(r.delegate.heard, std::vector<std::string>{"fix"});

    // A manager let go while the page looks hears nothing more, and nothing touches it.
    auto slow = std::make_shared<Promise<bool>>();
    // A new promise is needed because the first is already fulfilled and would let this answer
    // through at once.
    r.page->handlers["location.current"] = [slow](const ui::DeviceRequest&) -> Task<ui::DeviceReply> {
        co_await slow->wait();
        co_return ui::DeviceReply{{{"latitude", 1.5}, {"longitude", 2.5}}, std::nullopt};
    };
    r.manager->requestLocation();
    runUntilIdle();
    // The request is suspended in the page at this point. The recorder lives on in the rig, so a
    // late fix would show up as a second entry; the record must still hold just the first one.
    r.manager.reset();
    slow->fulfil(true);
    runUntilIdle();
    EXPECT_EQ(r.delegate.heard, std::vector<std::string>{"fix"});
}

TEST(BrowserLocation, PermissionStatesAndAnswersAsThePlatformReadsThem) {
    EXPECT_EQ(BrowserLocationManager::authorizationOf("granted"), Auth::authorizedWhenInUse);
    EXPECT_EQ(BrowserLocationManager::authorizationOf("denied"), Auth::denied);
    EXPECT_EQ(BrowserLocationManager::authorizationOf("prompt"), Auth::notDetermined);
    EXPECT_EQ(BrowserLocationManager::authorizationOf(""), Auth::notDetermined);
    struct Case {
        nlohmann::json answer;
        std::optional<LocationCoordinate> want;
    };
    // The limits themselves are valid: 90 and -180 pass, while 90.01 and 180.5 do not. Whole
    // numbers are accepted, but a number in a string, a missing longitude, null and an array in
    // place of an object give no coordinate.
    const std::vector<Case> cases = {
        {{{"latitude", -33.86}, {"longitude", 151.21}}, LocationCoordinate{-33.86, 151.21}},
        {{{"latitude", 90}, {"longitude", -180}}, LocationCoordinate{90, -180}},
        {{{"latitude", 90.01}, {"longitude", 0}}, std::nullopt},
        {{{"latitude", 0}, {"longitude", 180.5}}, std::nullopt},
        {{{"latitude", "31"}, {"longitude", 121}}, std::nullopt},
        {{{"latitude", 31}}, std::nullopt},
        {nullptr, std::nullopt},
        {nlohmann::json::array({31, 121}), std::nullopt},
    };
    // The answer's JSON is printed on failure, since these cases have no names.
    for (const auto& c : cases) EXPECT_EQ(BrowserLocationManager::coordinateOf(c.answer), c.want) << c.answer.dump();
}

} // namespace

// The location source of the location flow over a scripted manager and geocoder.
#include <gtest/gtest.h>

#include "app/Conversation/LocalFlows/LocationPickerController.hpp"
#include "tests/app/RichSends/FakeLocation.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno {
namespace {

using capture::LocationAuthorization;

// The two raw pointers refer to objects whose ownership passes to the controller. They let a test
// drive and inspect the fakes, and must not be used after the controller is gone.
struct Controller {
    test::FakeLocationManager* manager;
    test::FakeGeocoder* geocoder;
    std::shared_ptr<LocationPickerController> controller;
};

Controller make(LocationAuthorization status) {
    auto manager = std::make_unique<test::FakeLocationManager>();
    auto geocoder = std::make_unique<test::FakeGeocoder>();
    manager->status = status;
    // The raw pointers have to be taken here, since the next line moves both owners away and
    // leaves them empty.
    Controller c{manager.get(), geocoder.get(), nullptr};
    c.controller = LocationPickerController::create(std::move(manager), std::move(geocoder));
    return c;
}

TEST(LocationPickerController, ARequestFollowsTheAuthorisationState) {
    struct Case {
        LocationAuthorization status;
        bool denied;
        bool locating;
        int requests;
    };
    // Denied and restricted set the flag and ask for nothing. The other three ask for permission
    // and for a fix, once each, even when access is already granted.
    for (auto c : {Case{LocationAuthorization::denied, true, false, 0}, Case{LocationAuthorization::restricted, true, false, 0},
                   Case{LocationAuthorization::notDetermined, false, true, 1},
                   Case{LocationAuthorization::authorizedWhenInUse, false, true, 1},
                   Case{LocationAuthorization::authorizedAlways, false, true, 1}}) {
        auto c2 = make(c.status);
        c2.controller->requestLocation();
        SCOPED_TRACE(static_cast<int>(c.status));
        EXPECT_EQ(c2.controller->permissionDenied(), c.denied);
        EXPECT_EQ(c2.controller->isLocating(), c.locating);
        EXPECT_EQ(c2.manager->authorizationRequests, c.requests);
        EXPECT_EQ(c2.manager->locationRequests, c.requests);
    }
}

TEST(LocationPickerController, AFixIsNamedByTheFirstPlacemarkAndFailuresEndLocating) {
    auto c = make(LocationAuthorization::notDetermined);
    c.controller->requestLocation();
    // The controller posts its reaction to the main executor, so each event is followed by
    // runUntilIdle before its effect is checked.
    c.manager->deliver({});
    runUntilIdle();
    EXPECT_TRUE(c.controller->isLocating()) << "an empty delivery changes nothing";

    // Two fixes arrive together and the first one is taken; {0, 0} is ignored.
    c.manager->deliver({{31.2, 121.4}, {0, 0}});
    EXPECT_FALSE(c.controller->coordinate()) << "nothing changes inside the callback";
    runUntilIdle();
    EXPECT_EQ(c.controller->coordinate(), (capture::LocationCoordinate{31.2, 121.4}));
    EXPECT_FALSE(c.controller->isLocating());
    // One lookup is waiting: the fix started it, and the empty delivery before it started none.
    ASSERT_EQ(c.geocoder->pending.size(), 1u);
    c.geocoder->answer({});
    runUntilIdle();
    EXPECT_EQ(c.controller->locationTitle(), "") << "no placemark keeps the title";

    c.manager->deliver({{1, 2}});
    runUntilIdle();
    // Without a name the street becomes the title. The address joins street, district and city
    // with spaces.
    c.geocoder->answer({capture::Placemark{.thoroughfare = "南京东路", .subLocality = "黄浦区", .locality = "上海市"}});
    runUntilIdle();
    EXPECT_EQ(c.controller->locationTitle(), "南京东路");
    EXPECT_EQ(c.controller->locationAddress(), "南京东路 黄浦区 上海市");

    // The failure ends locating but keeps the last good position, {1, 2}.
    c.controller->requestLocation();
    c.manager->fail();
    runUntilIdle();
    EXPECT_FALSE(c.controller->isLocating());
    EXPECT_EQ(c.controller->coordinate(), (capture::LocationCoordinate{1, 2}));
}

TEST(LocationPickerController, PlacemarkLines) {
    using P = capture::Placemark;
    struct Case {
        P placemark;
        const char* title;
        const char* address;
    };
    // The title is the name, else the street, else a fixed fallback. A street that is present but
    // empty still counts as present, so the last case gives an empty title and an address that
    // starts with the joining space.
    for (const auto& c : {Case{P{.name = "外滩", .thoroughfare = "中山东一路"}, "外滩", "中山东一路"},
                          Case{P{.locality = "上海市"}, "当前位置", "上海市"}, Case{P{}, "当前位置", ""},
                          Case{P{.thoroughfare = "", .locality = "北京"}, "", " 北京"}}) {
        EXPECT_EQ(LocationPickerController::titleOf(c.placemark), c.title);
        EXPECT_EQ(LocationPickerController::addressOf(c.placemark), c.address);
    }
    // Without a geocoding service the place is named by its coordinates.
    std::vector<capture::Placemark> named;
    // The result is read straight after the call, so this geocoder has to complete before it
    // returns. Five decimals are printed, which keeps the closing zero of 31.23040.
    capture::CoordinateGeocoder().reverseGeocode({31.23040, 121.47370}, [&](auto p) { named = p; });
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].name, "31.23040, 121.47370");
}

TEST(LocationPickerController, AuthorisationChangesAreHeard) {
    auto c = make(LocationAuthorization::notDetermined);
    c.controller->requestLocation();
    // The refusal arrives while a request is under way, so it has to end locating as well as set
    // the flag.
    c.manager->changeAuthorization(LocationAuthorization::denied);
    runUntilIdle();
    EXPECT_TRUE(c.controller->permissionDenied());
    EXPECT_FALSE(c.controller->isLocating());

    c.manager->changeAuthorization(LocationAuthorization::authorizedAlways);
    runUntilIdle();
    // One request came from the test's own call and one from the grant.
    EXPECT_EQ(c.manager->locationRequests, 2) << "granted access asks for a fix";
    EXPECT_TRUE(c.controller->permissionDenied()) << "only a new request clears the flag";
    c.manager->changeAuthorization(LocationAuthorization::notDetermined);
    runUntilIdle();
    EXPECT_EQ(c.manager->locationRequests, 2);
    // The status is undecided again by now, so this request may go ahead, and it clears the flag
    // at once, without waiting for the executor.
    c.controller->requestLocation();
    EXPECT_FALSE(c.controller->permissionDenied());
}

} // namespace
} // namespace zuno

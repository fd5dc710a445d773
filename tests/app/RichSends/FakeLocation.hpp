/*
 * Lets a test decide each outcome of a location request. The manager counts requests and answers
 * none by itself; the test then pushes fixes, a failure or a permission change to the delegate.
 * Lookups wait in the geocoder until the test answers them, oldest first.
 */
#pragma once
// A scripted location manager and geocoder: the permission, what was asked for, and fixes,
// failures and answers a test hands over.
#include <functional>
#include <vector>

#include "platform/capture/Location.hpp"

namespace zuno::test {

class FakeLocationManager final : public capture::LocationManager {
public:
    capture::LocationAuthorization status = capture::LocationAuthorization::notDetermined;
    int authorizationRequests = 0;
    int locationRequests = 0;

    capture::LocationAuthorization authorizationStatus() const override { return status; }
    void requestWhenInUseAuthorization() override { ++authorizationRequests; }
    void requestLocation() override { ++locationRequests; }

    void deliver(std::vector<capture::LocationCoordinate> fixes) { delegate()->didUpdateLocations(fixes); }
    void fail() { delegate()->didFail("kCLErrorLocationUnknown"); }
    void changeAuthorization(capture::LocationAuthorization to) {
        // Stored before the delegate is told, so a delegate that asks for the status sees the new
        // one.
        status = to;
        delegate()->didChangeAuthorization();
    }
};

class FakeGeocoder final : public capture::Geocoder {
public:
    std::vector<std::function<void(std::vector<capture::Placemark>)>> pending;
    void reverseGeocode(capture::LocationCoordinate, std::function<void(std::vector<capture::Placemark>)> completion) override {
        pending.push_back(std::move(completion));
    }
    void answer(std::vector<capture::Placemark> placemarks) {
        // Taken off the list before it runs, because it may start another lookup that appends
        // here. At least one lookup must be waiting.
        auto next = std::move(pending.front());
        pending.erase(pending.begin());
        next(std::move(placemarks));
    }
};

} // namespace zuno::test

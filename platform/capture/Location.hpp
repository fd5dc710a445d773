#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuno::capture {

// Whether the app may read the device's position.
enum class LocationAuthorization { notDetermined, restricted, denied, authorizedWhenInUse, authorizedAlways };

// A position in degrees.
struct LocationCoordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LocationCoordinate&) const = default;
};

// What a reverse look-up knows of a place; any part may be missing.
struct Placemark {
    std::optional<std::string> name{};
    std::optional<std::string> thoroughfare{};
    std::optional<std::string> subLocality{};
    std::optional<std::string> locality{};
    bool operator==(const Placemark&) const = default;
};

// Hears what a location manager learns. Calls arrive on the main executor.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateLocations(const std::vector<LocationCoordinate>& locations) = 0;
    virtual void didFail(const std::string& error) = 0;
    virtual void didChangeAuthorization() = 0;
};

// One-shot position requests and the permission behind them.
class LocationManager {
public:
    virtual ~LocationManager() = default;
    virtual LocationAuthorization authorizationStatus() const = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    virtual void requestLocation() = 0;
    // The delegate is not owned; it clears itself before it goes.
    void setDelegate(LocationManagerDelegate* delegate) { delegate_ = delegate; }

protected:
    LocationManagerDelegate* delegate() const { return delegate_; }

private:
    LocationManagerDelegate* delegate_ = nullptr;
};

// Turns a position into place names.
class Geocoder {
public:
    virtual ~Geocoder() = default;
    // The answer may come later; an empty list when nothing is known.
    virtual void reverseGeocode(LocationCoordinate coordinate, std::function<void(std::vector<Placemark>)> completion) = 0;
};

// This machine has no geocoding service: the place is named by its coordinates.
class CoordinateGeocoder final : public Geocoder {
public:
    void reverseGeocode(LocationCoordinate coordinate, std::function<void(std::vector<Placemark>)> completion) override;
    static std::string formatted(LocationCoordinate coordinate);
};

// How location managers and geocoders are made: the browser page's once a page is attached,
// else a manager without access (nothing on this machine knows where it is).
using LocationManagerFactory = std::function<std::unique_ptr<LocationManager>()>;
using GeocoderFactory = std::function<std::unique_ptr<Geocoder>()>;
std::unique_ptr<LocationManager> makeLocationManager();
std::unique_ptr<Geocoder> makeGeocoder();
// An empty factory restores the default.
void setLocationManagerFactory(LocationManagerFactory factory);
void setGeocoderFactory(GeocoderFactory factory);

} // namespace zuno::capture

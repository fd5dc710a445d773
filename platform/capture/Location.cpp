/*
 * Makes location managers and geocoders through two replaceable, process-wide factories, with a
 * built-in fallback while a factory is empty. The fallback manager reports restricted access and
 * ignores requests, so its delegate hears nothing. The fallback geocoder answers with the
 * coordinates as text.
 */
#include "platform/capture/Location.hpp"

#include <cstdio>

namespace zuno::capture {

namespace {

class RestrictedLocationManager final : public LocationManager {
public:
    LocationAuthorization authorizationStatus() const override { return LocationAuthorization::restricted; }
    void requestWhenInUseAuthorization() override {}
    void requestLocation() override {}
};

LocationManagerFactory& managerFactory() {
    static LocationManagerFactory f;
    return f;
}

GeocoderFactory& geocoderFactory() {
    static GeocoderFactory f;
    return f;
}

} // namespace

std::string CoordinateGeocoder::formatted(LocationCoordinate c) {
    char text[64];
    // Five decimals: 52.5 and 13.4 give "52.50000, 13.40000".
    std::snprintf(text, sizeof text, "%.5f, %.5f", c.latitude, c.longitude);
    return text;
}

void CoordinateGeocoder::reverseGeocode(LocationCoordinate coordinate, std::function<void(std::vector<Placemark>)> completion) {
    // The completion runs before this call returns, so callers must be ready for the answer by
    // then.
    completion({Placemark{.name = formatted(coordinate)}});
}

std::unique_ptr<LocationManager> makeLocationManager() {
    if (managerFactory()) return managerFactory()();
    return std::make_unique<RestrictedLocationManager>();
}

std::unique_ptr<Geocoder> makeGeocoder() {
    if (geocoderFactory()) return geocoderFactory()();
    return std::make_unique<CoordinateGeocoder>();
}

void setLocationManagerFactory(LocationManagerFactory factory) { managerFactory() = std::move(factory); }
void setGeocoderFactory(GeocoderFactory factory) { geocoderFactory() = std::move(factory); }

} // namespace zuno::capture

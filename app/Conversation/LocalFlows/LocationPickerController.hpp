#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/capture/Location.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

// The location flow's source of the current position: asks for permission, takes one fix, names
// the place and publishes what it learnt. Every change happens in a later turn of the main
// executor, never inside a platform callback. Always held by shared_ptr.
class LocationPickerController final : public ObservableObject,
                                       public capture::LocationManagerDelegate,
                                       public std::enable_shared_from_this<LocationPickerController> {
public:
    // Made through create(), which wires the manager to it.
    static std::shared_ptr<LocationPickerController> create(std::unique_ptr<capture::LocationManager> manager = nullptr,
                                                            std::unique_ptr<capture::Geocoder> geocoder = nullptr);
    ~LocationPickerController() override;

    const std::optional<capture::LocationCoordinate>& coordinate() const { return coordinate_.get(); }
    const std::string& locationTitle() const { return locationTitle_.get(); }
    const std::string& locationAddress() const { return locationAddress_.get(); }
    bool isLocating() const { return isLocating_.get(); }
    bool permissionDenied() const { return permissionDenied_.get(); }

    void requestLocation();

    // The manager's callbacks.
    void didUpdateLocations(const std::vector<capture::LocationCoordinate>& locations) override;
    void didFail(const std::string& error) override;
    void didChangeAuthorization() override;

    // The title and address lines of a placemark.
    static std::string titleOf(const capture::Placemark& placemark);
    static std::string addressOf(const capture::Placemark& placemark);

private:
    struct Token {};
    template <class F>
    void onMain(F f);

public:
    LocationPickerController(Token, std::unique_ptr<capture::LocationManager> manager, std::unique_ptr<capture::Geocoder> geocoder);

private:
    Published<std::optional<capture::LocationCoordinate>> coordinate_{this};
    Published<std::string> locationTitle_{this};
    Published<std::string> locationAddress_{this};
    Published<bool> isLocating_{this, false};
    Published<bool> permissionDenied_{this, false};
    std::unique_ptr<capture::LocationManager> manager_;
    std::unique_ptr<capture::Geocoder> geocoder_;
};

} // namespace zuno

#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/capture/Location.hpp"
#include "platform/ui/DeviceChannel.hpp"

namespace zuno::capture {

struct BrowserLocationOptions {
    // How long the page may look for a position before it gives up.
    std::chrono::milliseconds fixTimeout = std::chrono::seconds(30);
};

// The position of the browser page the app is shown in (its geolocation), over the device
// channel. The permission is the page's: "granted" reads as authorised when in use, "denied" as
// denied, "prompt" as not determined; without a page the position is restricted. The browser
// asks the person with the first position request, so asking for authorisation does nothing by
// itself. Once made, the manager learns the permission and reports it to its delegate.
class BrowserLocationManager final : public LocationManager {
public:
    using Options = BrowserLocationOptions;

    explicit BrowserLocationManager(std::function<std::shared_ptr<ui::DeviceChannel>()> channel = ui::deviceChannel, Options options = {});
    ~BrowserLocationManager() override;

    LocationAuthorization authorizationStatus() const override;
    void requestWhenInUseAuthorization() override {}
    // One position; a request while one is under way waits for that one.
    void requestLocation() override;

    static LocationAuthorization authorizationOf(std::string_view permissionState);
    // The page's answer as a position; none when it is not one.
    static std::optional<LocationCoordinate> coordinateOf(const nlohmann::json& answer);

private:
    struct Core;
    static Task<void> learnAuthorization(std::shared_ptr<Core> core);
    static Task<void> locate(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};

// The page's geolocation handlers ("location.status", "location.current") and the browser
// location manager as the app's; add before the page loads.
void installBrowserLocation();

} // namespace zuno::capture

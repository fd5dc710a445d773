/*
 * Connects the app's location manager to the geolocation of a browser page by way of named
 * requests on a device channel. Creating a manager starts a coroutine that asks for the page's
 * permission, and requestLocation starts another that asks for one position; both write their
 * findings into a shared Core and then call the delegate. The coroutines hold Core rather than the
 * manager, so after a wait they check its owner before reporting. The page script has to be
 * registered before these requests can be answered, which the install function at the end takes
 * care of.
 */
#include "platform/web/BrowserLocation.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno::capture {

namespace {

// A missing or throwing permission query answers "prompt", which the host reads as not determined.
// Geolocation error 1 becomes "denied", 3 becomes "position-timeout" and the rest
// "position-unavailable". The word "denied" is compared literally in locate, so both sides must
// change together. The browser may answer with a position up to 60 seconds old.
constexpr std::string_view locationScript = R"JS(
zuno.device.register('location.status', async () => {
  if (!navigator.permissions || !navigator.permissions.query) return {state: 'prompt'};
  try {
    return {state: (await navigator.permissions.query({name: 'geolocation'})).state};
  } catch (e) {
    return {state: 'prompt'};
  }
});
zuno.device.register('location.current', async (args) => {
  if (!navigator.geolocation) throw {code: 'position-unavailable', message: 'no geolocation'};
  const position = await new Promise((resolve, reject) => {
    navigator.geolocation.getCurrentPosition(resolve, (e) => {
      const code = e && e.code === 1 ? 'denied' : e && e.code === 3 ? 'position-timeout' : 'position-unavailable';
      reject({code, message: String((e && e.message) || '')});
    }, {enableHighAccuracy: false, timeout: Number(args.timeout) || 30000, maximumAge: 60000});
  });
  return {latitude: position.coords.latitude, longitude: position.coords.longitude};
});
)JS";

} // namespace

// Coroutines share ownership of this state, so it stays valid when one of them resumes after the
// manager is destroyed. The null owner then tells it to report nothing.
struct BrowserLocationManager::Core {
    BrowserLocationManager* owner = nullptr;  // cleared when the manager goes
    std::function<std::shared_ptr<ui::DeviceChannel>()> channel;
    Options options;
    LocationAuthorization status = LocationAuthorization::notDetermined;
    bool locating = false;

    // Looked up afresh for each callback, because the owner can vanish during a wait or inside an
    // earlier callback.
    LocationManagerDelegate* delegate() const { return owner ? owner->delegate() : nullptr; }
};

BrowserLocationManager::BrowserLocationManager(std::function<std::shared_ptr<ui::DeviceChannel>()> channel, Options options)
    : core_(std::make_shared<Core>()) {
    core_->owner = this;
    core_->channel = std::move(channel);
    core_->options = options;
    // Core must be filled in before this, since the coroutine calls its channel function. The
    // delegate is looked up only when the result is known, so it can be set after construction.
    spawnDetached(mainExecutor(), learnAuthorization(core_), "[Location]");
}

BrowserLocationManager::~BrowserLocationManager() { core_->owner = nullptr; }

LocationAuthorization BrowserLocationManager::authorizationStatus() const { return core_->status; }

LocationAuthorization BrowserLocationManager::authorizationOf(std::string_view state) {
    if (state == "granted") return LocationAuthorization::authorizedWhenInUse;
    if (state == "denied") return LocationAuthorization::denied;
    return LocationAuthorization::notDetermined;
}

std::optional<LocationCoordinate> BrowserLocationManager::coordinateOf(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto lat = answer.find("latitude");
    auto lng = answer.find("longitude");
    // Integers count as numbers too, so a latitude of 52 is accepted just like 52.0.
    if (lat == answer.end() || lng == answer.end() || !lat->is_number() || !lng->is_number()) return std::nullopt;
    const LocationCoordinate c{.latitude = lat->get<double>(), .longitude = lng->get<double>()};
    // The finite test is needed besides the range test: NaN compares false with everything and
    // would pass both limits. Latitude 90 and longitude -180 are accepted, latitude 90.5 is not.
    if (!std::isfinite(c.latitude) || !std::isfinite(c.longitude) || std::abs(c.latitude) > 90 || std::abs(c.longitude) > 180)
        return std::nullopt;
    return c;
}

Task<void> BrowserLocationManager::learnAuthorization(std::shared_ptr<Core> core) {
    auto channel = core->channel();
    LocationAuthorization status = LocationAuthorization::restricted;
    if (channel) {
        ui::DeviceRequest request{.name = "location.status", .args = nlohmann::json::object(), .maxUploadBytes = 0,
                                  .timeout = std::chrono::seconds(10)};
        std::optional<ui::DeviceReply> reply;
        try {
            reply = co_await channel->request(std::move(request));
        } catch (const ui::DeviceRequestFailed& e) {
            logLine("[Location] permission unknown: " + escapeForLog(e.code));
        }
        // With a page present, a failed or malformed answer counts as not determined; restricted
        // is left for having no channel.
        status = LocationAuthorization::notDetermined;
        if (reply && reply->result.is_object() && reply->result.contains("state") && reply->result["state"].is_string())
            status = authorizationOf(reply->result["state"].get<std::string>());
    }
    // A position that came meanwhile already told us more.
    if (!core->owner || core->status != LocationAuthorization::notDetermined) co_return;
    core->status = status;
    // Called even if the status is still not determined, so the delegate hears that the question
    // was answered.
    if (auto d = core->delegate()) d->didChangeAuthorization();
}

void BrowserLocationManager::requestLocation() {
    if (core_->locating) return;
    core_->locating = true;
    spawnDetached(mainExecutor(), locate(core_), "[Location]");
}

// Asks the page for one position and turns the outcome into either didUpdateLocations or didFail.
// With the default options the page gets 30000 ms to look and the request itself 35 seconds.
Task<void> BrowserLocationManager::locate(std::shared_ptr<Core> core) {
    auto channel = core->channel();
    std::optional<ui::DeviceReply> reply;
    std::string failure = "unavailable";
    if (channel) {
        // The host waits a little longer than the page looks, so the page's own timeout wins.
        ui::DeviceRequest request{.name = "location.current",
                                  .args = {{"timeout", core->options.fixTimeout.count()}},
                                  .maxUploadBytes = 0,
                                  .timeout = core->options.fixTimeout + std::chrono::seconds(5)};
        try {
            reply = co_await channel->request(std::move(request));
            failure.clear();
        } catch (const ui::DeviceRequestFailed& e) {
            failure = e.code;
        }
    }
    // Cleared before any delegate call, so a delegate may request the next position from inside
    // its callback.
    core->locating = false;
    if (!core->owner) co_return;
    std::optional<LocationCoordinate> fix;
    if (reply) {
        fix = coordinateOf(reply->result);
        // The page answered, but without a usable coordinate; the failure text was cleared on
        // success and needs a new value.
        if (!fix) failure = "invalid";
    }
    if (fix) {
        // The browser asked and the person allowed it; the page's permission now says so.
        core->status = LocationAuthorization::authorizedWhenInUse;
        if (auto d = core->delegate()) d->didUpdateLocations({*fix});
        co_return;
    }
    logLine("[Location] no position: " + escapeForLog(failure));
    if (failure == "denied" && core->status != LocationAuthorization::denied) {
        core->status = LocationAuthorization::denied;
        if (auto d = core->delegate()) d->didChangeAuthorization();
    }
    // The delegate may have let the manager go in its answer.
    if (auto d = core->delegate()) d->didFail(failure);
}

void installBrowserLocation() {
    ui::addPageScript("location", std::string(locationScript));
    // Each call of the factory makes a separate manager, with its own Core and its own permission
    // query.
    setLocationManagerFactory([] { return std::make_unique<BrowserLocationManager>(); });
}

} // namespace zuno::capture

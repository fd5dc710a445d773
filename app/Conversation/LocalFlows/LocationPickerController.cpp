/*
 * Turns the location manager's and geocoder's callbacks into published state for the location
 * flow. A request sets the locating flag, a fix then publishes the coordinate, and a reverse
 * geocode of that fix later fills in the title and address. Callbacks reach the published fields
 * through onMain, which queues the change on the main executor and drops it if the controller is
 * gone.
 */
#include "app/Conversation/LocalFlows/LocationPickerController.hpp"

#include "platform/async/MainExecutor.hpp"

namespace zuno {

namespace {

bool refused(capture::LocationAuthorization status) {
    return status == capture::LocationAuthorization::denied || status == capture::LocationAuthorization::restricted;
}

} // namespace

std::shared_ptr<LocationPickerController> LocationPickerController::create(std::unique_ptr<capture::LocationManager> manager,
                                                                           std::unique_ptr<capture::Geocoder> geocoder) {
    if (!manager) manager = capture::makeLocationManager();
    if (!geocoder) geocoder = capture::makeGeocoder();
    auto controller = std::make_shared<LocationPickerController>(Token{}, std::move(manager), std::move(geocoder));
    // Done after construction because the callbacks rely on weak_from_this(), which is empty until
    // a shared_ptr owns the object.
    controller->manager_->setDelegate(controller.get());
    return controller;
}

LocationPickerController::LocationPickerController(Token, std::unique_ptr<capture::LocationManager> manager,
                                                   std::unique_ptr<capture::Geocoder> geocoder)
    : manager_(std::move(manager)), geocoder_(std::move(geocoder)) {}

// The manager was given a raw pointer to this object, so it is cleared while the manager still
// exists.
LocationPickerController::~LocationPickerController() { manager_->setDelegate(nullptr); }

template <class F>
void LocationPickerController::onMain(F f) {
    // The queued task holds a weak reference, so a pending callback neither extends the
    // controller's life nor touches a destroyed one.
    asio::post(mainExecutor(), [weak = weak_from_this(), f = std::move(f)]() mutable {
        if (auto self = weak.lock()) f(*self);
    });
}

void LocationPickerController::requestLocation() {
    if (refused(manager_->authorizationStatus())) {
        permissionDenied_ = true;
        return;
    }
    isLocating_ = true;
    permissionDenied_ = false;
    manager_->requestWhenInUseAuthorization();
    manager_->requestLocation();
}

void LocationPickerController::didUpdateLocations(const std::vector<capture::LocationCoordinate>& locations) {
    if (locations.empty()) return;
    onMain([fix = locations.front()](LocationPickerController& self) {
        self.coordinate_ = fix;
        self.isLocating_ = false;
        // The coordinate is already published, so the position shows before its name. An empty
        // result leaves title and address unchanged.
        self.geocoder_->reverseGeocode(fix, [weak = self.weak_from_this()](std::vector<capture::Placemark> placemarks) {
            auto controller = weak.lock();
            if (!controller || placemarks.empty()) return;
            controller->onMain([placemark = placemarks.front()](LocationPickerController& c) {
                c.locationTitle_ = titleOf(placemark);
                c.locationAddress_ = addressOf(placemark);
            });
        });
    });
}

void LocationPickerController::didFail(const std::string&) {
    onMain([](LocationPickerController& self) { self.isLocating_ = false; });
}

void LocationPickerController::didChangeAuthorization() {
    onMain([](LocationPickerController& self) {
        const auto status = self.manager_->authorizationStatus();
        if (refused(status)) {
            self.isLocating_ = false;
            self.permissionDenied_ = true;
        } else if (status != capture::LocationAuthorization::notDetermined) {
            // Reached once the user has decided and the answer is not a refusal; while
            // undetermined, nothing happens.
            self.manager_->requestLocation();
        }
    });
}

std::string LocationPickerController::titleOf(const capture::Placemark& p) {
    if (p.name) return *p.name;
    if (p.thoroughfare) return *p.thoroughfare;
    return "当前位置";
}

std::string LocationPickerController::addressOf(const capture::Placemark& p) {
    std::string out;
    bool first = true;
    // From street to city, skipping absent parts: "A Road", none, "B City" gives "A Road B City".
    // With none present the result is empty.
    for (const auto* part : {&p.thoroughfare, &p.subLocality, &p.locality}) {
        if (!*part) continue;
        if (!first) out += " ";
        out += **part;
        first = false;
    }
    return out;
}

} // namespace zuno

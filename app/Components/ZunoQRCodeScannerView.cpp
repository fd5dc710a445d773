/*
 * Runs a camera preview and turns its frames into code texts for the owner. The first body()
 * creates the coordinator and attaches it; attach() settles the permission, and
 * configureAndStart() opens the camera and starts the frames. Each frame goes through onFrame()
 * and readFrame(), which decodes in the background, to metadataOutput(), which filters repeats and
 * calls onCode_. Camera commands pass through one serial queue, so start, torch and stop take
 * effect in the order they were posted.
 */
#include "app/Components/ZunoQRCodeScannerView.hpp"

#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/qr/QrCode.hpp"
#include "platform/ui/PlatformServices.hpp"

namespace zuno {

using namespace ui;
using Coordinator = ZunoQRCodeScannerView::Coordinator;

// The session queue is a strand over the main executor: its jobs run one at a time, but not on a
// thread of their own.
Coordinator::Coordinator(std::function<void(const std::string&)> onCode,
                         std::function<void(const std::string&)> onStateChange,
                         std::shared_ptr<camera::CameraFrameSource> camera, Clock::Duration repeatWindow)
    : onCode_(std::move(onCode)),
      onStateChange_(std::move(onStateChange)),
      camera_(std::move(camera)),
      sessionQueue_(makeStrand(mainExecutor())),
      repeatWindow_(repeatWindow) {}

void Coordinator::report(std::string text) {
    asio::post(mainExecutor(), [self = shared_from_this(), text = std::move(text)] {
        if (self->onStateChange_) self->onStateChange_(text);
    });
}

// Needs a coordinator already owned by a shared_ptr, because of shared_from_this(); it therefore
// cannot be called from the constructor.
void Coordinator::attach() {
    switch (camera_->authorizationStatus()) {
    case camera::notDetermined: {
        if (onStateChange_) onStateChange_("等待相机权限");
        std::weak_ptr<Coordinator> weak = shared_from_this();
        camera_->requestAccess([weak](bool granted) {
            // The answer may come on any thread; a scanner gone meanwhile ignores it.
            asio::post(mainExecutor(), [weak, granted] {
                auto self = weak.lock();
                if (!self) return;
                if (granted) {
                    self->configureAndStart();
                } else if (self->onStateChange_) {
                    self->onStateChange_("未获得相机权限");
                }
            });
        });
        break;
    }
    case camera::restricted:
    case camera::denied:
        if (onStateChange_) onStateChange_("未获得相机权限");
        break;
    case camera::authorized: configureAndStart(); break;
    default:
        if (onStateChange_) onStateChange_("相机状态不可用");
        break;
    }
}

void Coordinator::configureAndStart() {
    std::weak_ptr<Coordinator> weak = shared_from_this();
    asio::post(sessionQueue_, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The callback holds the coordinator weakly, since the coordinator owns the camera: a
        // strong capture would let the two keep each other alive.
        auto frames = [weak](Bytes frame) {
            if (auto s = weak.lock()) s->onFrame(std::move(frame));
        };
        if (self->camera_->isOpen()) {
            // Configured before: only a restart.
            if (!self->camera_->isRunning()) self->camera_->startFrames(frames);
            self->report("正在扫码");
            return;
        }
        if (!self->camera_->openCamera()) {
            self->report("当前设备没有可用相机");
            return;
        }
        self->deviceChosen_ = true;
        self->camera_->startFrames(frames);
        self->report("正在扫码");
    });
}

void Coordinator::onFrame(Bytes frame) {
    // Frames arriving while one is still being read are dropped.
    if (readingFrame_) return;
    // Stays set until readFrame() is back with the result, so at most one frame is being decoded
    // and a slow decoder builds up no backlog.
    readingFrame_ = true;
    spawnDetached(mainExecutor(), readFrame(weak_from_this(), std::move(frame)), "[QRScanner]");
}

Task<void> Coordinator::readFrame(std::weak_ptr<Coordinator> weak, Bytes frame) {
    auto reading = runInBackground([frame = std::move(frame)] { return qr::readQrCodes(frame); });
    auto texts = co_await std::move(reading);
    // The coordinator is not kept alive during decoding; if it has gone by now, the result is
    // dropped.
    auto self = weak.lock();
    if (!self) co_return;
    self->readingFrame_ = false;
    self->metadataOutput(std::vector<std::optional<std::string>>(texts.begin(), texts.end()));
}

void Coordinator::metadataOutput(const std::vector<std::optional<std::string>>& codes) {
    // Only the first code of a batch counts: if it has no text, the others are not looked at.
    if (codes.empty() || !codes.front()) return;
    const std::string text(unicode::trimmed(*codes.front()));
    if (text.empty()) return;
    const auto now = ui::clock().now();
    // With a window of 1600 ms, a code delivered at 0 is dropped at 1000 and at 1600 and delivered
    // again at 1601. Dropped sightings do not move the date, so a code held in view repeats once
    // per window. Only the last text is remembered, so a different code passes at once.
    if (text == lastValue_ && lastScanDate_ && now - *lastScanDate_ <= repeatWindow_) return;
    lastValue_ = text;
    lastScanDate_ = now;
    Haptics::notification("success");
    if (onCode_) onCode_(text);
}

// Does nothing until configureAndStart() has set deviceChosen_. As body() calls this on every
// draw, a later draw applies the flag.
void Coordinator::updateTorch(bool on) {
    std::weak_ptr<Coordinator> weak = shared_from_this();
    asio::post(sessionQueue_, [weak, on] {
        auto self = weak.lock();
        if (!self || !self->deviceChosen_) return;
        if (!self->camera_->hasTorch()) return;
        if (!self->camera_->setTorch(on)) self->report("手电筒不可用");
    });
}

void Coordinator::stop() {
    // Holds the camera, not the coordinator: a stop queued at teardown still runs.
    asio::post(sessionQueue_, [camera = camera_] {
        if (camera->isRunning()) camera->stopFrames();
    });
}

View ZunoQRCodeScannerView::make(Config config) {
    return child<ZunoQRCodeScannerView>([config] { return std::make_shared<ZunoQRCodeScannerView>(config); },
                                        [config](ZunoQRCodeScannerView& v) { v.configure(config); });
}

// A view that was never drawn has no coordinator and nothing to stop.
ZunoQRCodeScannerView::~ZunoQRCodeScannerView() {
    if (coordinator_) coordinator_->stop();
}

View ZunoQRCodeScannerView::body() {
    if (!coordinator_) {
        // The callbacks are those of the config at the first draw; configure() does not pass later
        // ones on to the coordinator.
        coordinator_ = std::make_shared<Coordinator>(config_.onCode, config_.onStateChange, camera::defaultFrameSource());
        coordinator_->attach();
    }
    // Posted after the start when access is already granted, so the torch flag then meets an
    // opened camera.
    coordinator_->updateTorch(config_.torchOn.get());
    return PlatformPieceView("qrCameraPreview", {{"videoGravity", "resizeAspectFill"}, {"orientation", "portrait"}}, {}, {})
        .background(Color::black())
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .accessibilityIdentifier("QRCameraPreview");
}

} // namespace zuno

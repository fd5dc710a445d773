/*
 * Keeps the process-wide camera source and supplies a cameraless one while none is installed. Both
 * public functions go through a single static pointer that has no lock, so calls must not overlap
 * across threads.
 */
#include "platform/camera/CameraFrameSource.hpp"

namespace zuno::camera {

namespace {

// A machine without a camera: nothing to ask, nothing to open.
class NoCamera final : public CameraFrameSource {
public:
    // Permission counts as granted, so it is openCamera() returning false that tells a caller
    // there is no camera.
    int authorizationStatus() const override { return authorized; }
    void requestAccess(std::function<void(bool)> answer) override { answer(true); }
    bool openCamera() override { return false; }
    bool isOpen() const override { return false; }
    void startFrames(std::function<void(Bytes)>) override {}
    void stopFrames() override {}
    bool isRunning() const override { return false; }
    bool hasTorch() const override { return false; }
    bool setTorch(bool) override { return false; }
};

std::shared_ptr<CameraFrameSource>& installed() {
    static std::shared_ptr<CameraFrameSource> source;
    return source;
}

} // namespace

std::shared_ptr<CameraFrameSource> defaultFrameSource() {
    if (!installed()) return std::make_shared<NoCamera>();
    return installed();
}

void setDefaultFrameSource(std::shared_ptr<CameraFrameSource> source) { installed() = std::move(source); }

} // namespace zuno::camera

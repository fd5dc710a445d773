#pragma once
#include <functional>
#include <memory>

#include "platform/foundation/Bytes.hpp"

namespace zuno::camera {

// Camera permission as the platform reports it. Other values than these four can come back.
enum CameraAuthorization : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

// The device's camera as a source of still frames: permission, opening the camera (the back
// camera when there is one, else any), a stream of encoded frames (JPEG or PNG) and the
// torch. Used on the main executor; callbacks arrive there.
class CameraFrameSource {
public:
    virtual ~CameraFrameSource() = default;

    virtual int authorizationStatus() const = 0;
    // Asks the user. The answer comes later, on whatever thread the platform picks.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;

    // Opens the camera once; false when there is none or it cannot be used.
    virtual bool openCamera() = 0;
    virtual bool isOpen() const = 0;
    virtual void startFrames(std::function<void(Bytes encodedFrame)> onFrame) = 0;
    virtual void stopFrames() = 0;
    virtual bool isRunning() const = 0;

    virtual bool hasTorch() const = 0;
    // False when the lamp could not be switched.
    virtual bool setTorch(bool on) = 0;
};

// The frame source the app's camera views use. Until one is installed there is no camera.
std::shared_ptr<CameraFrameSource> defaultFrameSource();
// Installs the source (the browser page's camera, or a scripted one in tests); null removes it.
void setDefaultFrameSource(std::shared_ptr<CameraFrameSource> source);

} // namespace zuno::camera

#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/camera/CameraFrameSource.hpp"
#include "platform/ui/DeviceChannel.hpp"

namespace zuno::camera {

struct BrowserCameraOptions {
    // Pause between one frame's arrival and the next frame's request.
    std::chrono::steady_clock::duration frameInterval = std::chrono::milliseconds(150);
    // A frame not answered in this time ends the stream.
    std::chrono::steady_clock::duration frameTimeout = std::chrono::seconds(5);
    std::size_t maxFrameBytes = 4 * 1024 * 1024;
};

// The camera of the browser page the app is shown in, over the view layer's device channel:
// asking for access opens the page's camera (the browser asks the person), frames are taken
// one at a time as JPEG and uploaded to the host. A browser has no torch.
class BrowserCamera final : public CameraFrameSource, public std::enable_shared_from_this<BrowserCamera> {
public:
    using Options = BrowserCameraOptions;

    // The channel comes from `channel` on every use, so a page that reconnects is found again.
    explicit BrowserCamera(std::function<std::shared_ptr<ui::DeviceChannel>()> channel = ui::deviceChannel, Options options = {});

    // Authorized only while the page's camera is open: whether a closed one may open again is
    // known only by trying, which requestAccess does.
    int authorizationStatus() const override;
    // Opens the page's camera; granted unless the person or the browser refused it. A page
    // without a camera grants, and openCamera() then reports it.
    void requestAccess(std::function<void(bool granted)> answer) override;
    bool openCamera() override { return open_; }
    bool isOpen() const override { return open_; }
    void startFrames(std::function<void(Bytes encodedFrame)> onFrame) override;
    // Also closes the page's camera, so the browser stops showing it in use.
    void stopFrames() override;
    bool isRunning() const override { return running_; }
    bool hasTorch() const override { return false; }
    bool setTorch(bool) override { return false; }

private:
    Task<void> open(std::function<void(bool)> answer);
    Task<void> frames(std::uint64_t generation, std::function<void(Bytes)> onFrame);

    std::function<std::shared_ptr<ui::DeviceChannel>()> channel_;
    Options options_;
    bool open_ = false;
    bool denied_ = false;
    bool running_ = false;
    std::uint64_t generation_ = 0;
};

// The page's camera handlers ("camera.open", "camera.frame", "camera.close"), added to the page
// once before it loads, and the browser camera as the app's frame source.
void installBrowserCamera();

} // namespace zuno::camera

#pragma once
// A scripted camera for headless tests: its permission, whether it opens, a torch, and the
// frames a test feeds it.
#include <functional>
#include <optional>
#include <vector>

#include "platform/camera/CameraFrameSource.hpp"

namespace zuno::test {

class FakeCamera final : public camera::CameraFrameSource {
public:
    int status = camera::authorized;
    bool opens = true;
    bool torch = false;
    bool torchWorks = true;

    int openCalls = 0, startCalls = 0, stopCalls = 0;
    std::vector<bool> torchRequests;
    std::function<void(bool)> pendingAnswer;

    int authorizationStatus() const override { return status; }
    void requestAccess(std::function<void(bool)> answer) override { pendingAnswer = std::move(answer); }
    bool openCamera() override {
        ++openCalls;
        open_ = opens;
        return opens;
    }
    bool isOpen() const override { return open_; }
    void startFrames(std::function<void(Bytes)> onFrame) override {
        ++startCalls;
        onFrame_ = std::move(onFrame);
        running_ = true;
    }
    void stopFrames() override {
        ++stopCalls;
        running_ = false;
    }
    bool isRunning() const override { return running_; }
    bool hasTorch() const override { return torch; }
    bool setTorch(bool on) override {
        torchRequests.push_back(on);
        return torchWorks;
    }

    // Answers the permission prompt (as the platform would, from another thread's view: the
    // scanner hops to the main executor itself).
    void answer(bool granted) {
        auto a = std::move(pendingAnswer);
        pendingAnswer = nullptr;
        if (a) a(granted);
    }
    // Hands a frame to the running capture; false when it is not running.
    bool deliver(Bytes frame) {
        if (!running_ || !onFrame_) return false;
        onFrame_(std::move(frame));
        return true;
    }

private:
    bool open_ = false;
    bool running_ = false;
    std::function<void(Bytes)> onFrame_;
};

} // namespace zuno::test

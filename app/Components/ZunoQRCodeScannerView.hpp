#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/Asio.hpp"
#include "platform/camera/CameraFrameSource.hpp"
#include "platform/ui/Clock.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// A live camera QR-code reader embedded as an ordinary view. It reports short status texts,
// hands each newly read code (trimmed) to its owner and applies the owner's torch flag. What a
// code means is the owner's business.
class ZunoQRCodeScannerView : public ui::Component {
public:
    struct Config {
        ui::Binding<bool> torchOn{};
        std::function<void(const std::string&)> onCode{};
        std::function<void(const std::string&)> onStateChange{};
    };

    // One coordinator per scanner view for the view's whole life. Camera and torch work runs on
    // its serial session queue; codes and status texts reach the owner on the main executor.
    class Coordinator : public std::enable_shared_from_this<Coordinator> {
    public:
        // The same code is delivered again only after this much time since its last delivery.
        static constexpr auto defaultRepeatWindow = std::chrono::milliseconds(1600);

        Coordinator(std::function<void(const std::string&)> onCode, std::function<void(const std::string&)> onStateChange,
                    std::shared_ptr<camera::CameraFrameSource> camera,
                    ui::Clock::Duration repeatWindow = defaultRepeatWindow);

        void attach();
        void updateTorch(bool on);
        void stop();
        // One batch of code objects seen in a frame (a code without text is nullopt).
        void metadataOutput(const std::vector<std::optional<std::string>>& codes);

    private:
        void configureAndStart();
        void onFrame(Bytes frame);
        static Task<void> readFrame(std::weak_ptr<Coordinator> weak, Bytes frame);
        // Posts a status text to the main executor; the post keeps the coordinator alive.
        void report(std::string text);

        std::function<void(const std::string&)> onCode_;
        std::function<void(const std::string&)> onStateChange_;
        std::shared_ptr<camera::CameraFrameSource> camera_;
        Strand sessionQueue_;
        ui::Clock::Duration repeatWindow_;
        bool deviceChosen_ = false;  // session queue only
        bool readingFrame_ = false;  // main only
        std::string lastValue_;
        std::optional<ui::Clock::TimePoint> lastScanDate_;
    };

    static ui::View make(Config config);

    explicit ZunoQRCodeScannerView(Config config) : config_(std::move(config)) {}
    ~ZunoQRCodeScannerView() override;
    void configure(Config config) { config_ = std::move(config); }
    ui::View body() override;

    const std::shared_ptr<Coordinator>& coordinator() const { return coordinator_; }

private:
    Config config_;
    std::shared_ptr<Coordinator> coordinator_;
};

} // namespace zuno

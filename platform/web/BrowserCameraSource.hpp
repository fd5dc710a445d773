#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DeviceChannel.hpp"
#include "platform/ui/PieceBacking.hpp"
#include "platform/web/ScratchDirectories.hpp"

namespace zuno::capture {

// One capture of the system camera: its content type ("public.image" or "public.movie") and
// the file the host wrote it to.
struct CameraCapture {
    std::string mediaType;
    std::filesystem::path file;
    bool operator==(const CameraCapture&) const = default;
};

struct BrowserCameraSourceOptions {
    std::size_t maxPhotoBytes = 16 * 1024 * 1024;
    std::size_t maxVideoBytes = 64 * 1024 * 1024;
    // Where each capture goes: a fresh private directory per capture.
    std::function<std::filesystem::path()> makeDirectory;
};

// The system camera of the browser page the app is shown in: the page shows its camera with a
// shutter (or record and stop in video mode) and a cancel button, and uploads the still as JPEG
// or the clip as the browser records it (MP4 where it can, else WebM); the host writes it into a
// private directory. The camera counts as available while a page is attached, unless the page
// said it has none: asked the first time availability is checked, and learnt again from every
// capture.
class BrowserCameraSource final {
public:
    using Options = BrowserCameraSourceOptions;
    enum class Mode { photo, video };

    explicit BrowserCameraSource(std::function<std::shared_ptr<ui::DeviceChannel>()> channel = ui::deviceChannel, Options options = {});

    // Synchronous, as the platform's check is: it answers from what is known and asks the page
    // the first time.
    bool isAvailable() const;
    // None when the person cancelled, refused the camera, or there is none.
    Task<std::optional<CameraCapture>> capture(Mode mode);

    // The piece's answer: "systemCamera" completes with the content type and the file.
    static ui::PieceResult systemCameraItems(const std::optional<CameraCapture>& capture);
    static Mode modeOf(const ui::PieceOptions& options);

private:
    std::function<std::shared_ptr<ui::DeviceChannel>()> channel_;
    Options options_;
    struct Known {
        bool noCamera = false;
        bool asked = false;
    };
    static Task<void> askForCamera(std::shared_ptr<ui::DeviceChannel> channel, std::shared_ptr<Known> known);
    std::shared_ptr<Known> known_ = std::make_shared<Known>();
    web::ScratchDirectories directories_;
};

// The page's camera capture ("camera.capture"), the camera check and the system camera pieces'
// backings; add before the page loads.
void installBrowserCameraSource();

} // namespace zuno::capture

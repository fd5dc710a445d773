#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/Asio.hpp"

namespace zuno::ui {

// What a device request asks of the page.
struct DeviceRequest {
    std::string name;  // the page handler's name, 1 to 64 of [A-Za-z0-9._-], e.g. "camera.frame"
    nlohmann::json args = nlohmann::json::object();
    std::size_t maxUploadBytes = 0;  // bytes the page may upload with its answer (0: none)
    // None: until answered, cancelled, or the page goes away (a picker waits on the user).
    std::optional<std::chrono::steady_clock::duration> timeout;
};

struct DeviceReply {
    nlohmann::json result;                           // the handler's JSON result (null when it gave none)
    std::optional<std::vector<std::uint8_t>> bytes;  // what the page uploaded with it, when it did
};

// The page did not do what was asked. `code` is "unavailable" (no page, or it went away),
// "unsupported" (no handler of that name), "timeout", "too-large", "upload-failed", or the
// handler's own ("denied", "cancelled", ...); `message` is detail for the log.
struct DeviceRequestFailed : std::runtime_error {
    DeviceRequestFailed(std::string code, std::string message = {});
    std::string code;
    std::string message;
};

// An address under which the page can load bytes or a file; the media stay served while the
// handle lives (or until reset()).
class ServedMedia {
public:
    ServedMedia() = default;
    ServedMedia(std::string url, std::function<void()> release) : url_(std::move(url)), release_(std::move(release)) {}
    ServedMedia(ServedMedia&& o) noexcept : url_(std::move(o.url_)), release_(std::exchange(o.release_, nullptr)) {}
    ServedMedia& operator=(ServedMedia&& o) noexcept {
        if (this != &o) {
            reset();
            url_ = std::move(o.url_);
            release_ = std::exchange(o.release_, nullptr);
        }
        return *this;
    }
    ServedMedia(const ServedMedia&) = delete;
    ServedMedia& operator=(const ServedMedia&) = delete;
    ~ServedMedia() { reset(); }

    // "http://127.0.0.1:<port>/<secret>/media/<id>": give it to an image, a player or a download.
    const std::string& url() const { return url_; }
    explicit operator bool() const { return !url_.empty(); }
    void reset() {
        if (auto r = std::exchange(release_, nullptr)) r();
        url_.clear();
    }

private:
    std::string url_;
    std::function<void()> release_;
};

// The browser page as a device: the host asks it to run a named handler and awaits its answer,
// and serves it media by address. Main executor only.
class DeviceChannel {
public:
    virtual ~DeviceChannel() = default;
    // Throws DeviceRequestFailed; a cancelled wait tells the page to stop.
    virtual Task<DeviceReply> request(DeviceRequest request) = 0;
    // `contentType` like "image/jpeg"; a file is read when the page asks, never named to it.
    virtual ServedMedia serveBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string contentType) = 0;
    virtual ServedMedia serveFile(std::filesystem::path file, std::string contentType) = 0;
};

// The channel of the page the app is shown in; none while no web host runs.
std::shared_ptr<DeviceChannel> deviceChannel();
void setDeviceChannel(std::shared_ptr<DeviceChannel> channel);

// Adds page code under a name (a later call with the same name replaces it). It runs in the
// page after the view layer's script, so it can call zuno.device.register(). Add it before the
// page loads: at start-up, before the web host prints its address.
void addPageScript(std::string name, std::string script);
// Every added page script, in the order first added.
std::string pageScripts();

} // namespace zuno::ui

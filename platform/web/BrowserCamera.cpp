/*
 * Runs the browser page's camera over the device channel and hands its pictures to a callback.
 * requestAccess sends "camera.open"; once that succeeds, startFrames launches a loop that asks for
 * one "camera.frame" at a time, and stopFrames ends it and sends "camera.close". The loop and the
 * public calls share open_, running_ and generation_ without a lock, which relies on all of them
 * running on the main executor. After a stop, access has to be requested again before frames can
 * start.
 */
#include "platform/web/BrowserCamera.hpp"

#include <boost/asio/redirect_error.hpp>
#include <string_view>

#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno::camera {

namespace {

// One camera stream per page, played in a video element that sits in the scanner's preview
// while there is one; a frame is the video's current picture drawn on a canvas.
constexpr std::string_view cameraScript = R"JS(
let stream = null;
const video = document.createElement('video');
video.muted = true;
video.playsInline = true;
video.style.cssText = 'position:absolute;inset:0;width:100%;height:100%;object-fit:cover;pointer-events:none';
// Redraws may replace the preview's element: the video follows it.
const follow = () => {
  if (!stream) { video.remove(); return; }
  const preview = document.querySelector('[data-testid="QRCameraPreview"]');
  if (preview && video.parentElement !== preview) preview.appendChild(video);
  requestAnimationFrame(follow);
};
const stop = () => {
  if (stream) for (const t of stream.getTracks()) t.stop();
  stream = null;
  video.srcObject = null;
  video.remove();
};
zuno.device.register('camera.open', async () => {
  if (stream) return {width: video.videoWidth, height: video.videoHeight};
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) throw {code: 'no-camera', message: 'no media devices'};
  try {
    stream = await navigator.mediaDevices.getUserMedia({video: {facingMode: 'environment'}, audio: false});
  } catch (e) {
    const refused = e && (e.name === 'NotAllowedError' || e.name === 'SecurityError');
    throw {code: refused ? 'denied' : 'no-camera', message: String((e && e.name) || e)};
  }
  video.srcObject = stream;
  await video.play();
  requestAnimationFrame(follow);
  return {width: video.videoWidth, height: video.videoHeight};
});
zuno.device.register('camera.frame', async (args, ctx) => {
  if (!stream || !video.videoWidth) throw {code: 'closed', message: 'the camera is not open'};
  const canvas = document.createElement('canvas');
  canvas.width = video.videoWidth;
  canvas.height = video.videoHeight;
  canvas.getContext('2d').drawImage(video, 0, 0);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.85));
  if (!blob) throw {code: 'closed', message: 'no picture'};
  return zuno.device.withBytes(blob, {width: canvas.width, height: canvas.height});
});
zuno.device.register('camera.close', async () => { stop(); return null; });
)JS";

} // namespace

BrowserCamera::BrowserCamera(std::function<std::shared_ptr<ui::DeviceChannel>()> channel, Options options)
    : channel_(std::move(channel)), options_(options) {}

// denied_ outranks open_ and stays set until a later open succeeds or fails for another reason. A
// stopped camera reports notDetermined, not authorized.
int BrowserCamera::authorizationStatus() const {
    if (denied_) return denied;
    return open_ ? authorized : notDetermined;
}

void BrowserCamera::requestAccess(std::function<void(bool)> answer) {
    spawnDetached(mainExecutor(), open(std::move(answer)), "[Camera]");
}

Task<void> BrowserCamera::open(std::function<void(bool)> answer) {
    // Holds the camera while the request waits, since members are written afterwards.
    // shared_from_this needs the object to be owned by a shared_ptr.
    auto self = shared_from_this();
    auto channel = channel_();
    // Stays true when there is no page, so the caller hears true while openCamera returns false.
    bool granted = true;
    if (!channel) {
        // No page: nothing was refused, there is just no camera.
        open_ = false;
    } else {
        std::string failure;
        // A named request: a temporary in the awaited call is destroyed twice by this compiler.
        // No time limit: the person may take their time to answer.
        ui::DeviceRequest request{.name = "camera.open", .args = nlohmann::json::object(), .maxUploadBytes = 0, .timeout = std::nullopt};
        try {
            co_await channel->request(std::move(request));
            open_ = true;
            denied_ = false;
        } catch (const ui::DeviceRequestFailed& e) {
            failure = e.code;
        }
        if (!failure.empty()) {
            open_ = false;
            // Only "denied" counts as a refusal. With "no-camera", denied_ becomes false, the
            // answer is true and open_ is false.
            denied_ = failure == "denied";
            granted = !denied_;
            logLine("[Camera] open failed: " + escapeForLog(failure));
        }
    }
    answer(granted);
}

void BrowserCamera::startFrames(std::function<void(Bytes)> onFrame) {
    // A call before the camera is open, or during a running loop, does nothing and drops its
    // onFrame.
    if (!open_ || running_) return;
    running_ = true;
    spawnDetached(mainExecutor(), frames(++generation_, std::move(onFrame)), "[Camera]");
}

Task<void> BrowserCamera::frames(std::uint64_t generation, std::function<void(Bytes)> onFrame) {
    auto self = shared_from_this();
    asio::steady_timer pause(mainExecutor());
    // running_ alone can't tell loops apart. The first start runs as generation 1, a stop makes it
    // 2 and the next start 3; the old loop, waking with running_ true again, compares its 1 with 3
    // and ends.
    while (running_ && generation_ == generation) {
        auto channel = channel_();
        if (!channel) break;
        std::optional<ui::DeviceReply> reply;
        std::string failure;
        ui::DeviceRequest request{.name = "camera.frame",
                                  .args = nlohmann::json::object(),
                                  .maxUploadBytes = options_.maxFrameBytes,
                                  .timeout = options_.frameTimeout};
        try {
            reply = co_await channel->request(std::move(request));
        } catch (const ui::DeviceRequestFailed& e) {
            failure = e.code;
        }
        // A stop (or a restart) while the frame was on its way: it belongs to nobody now.
        if (generation_ != generation || !running_) co_return;
        if (!failure.empty()) {
            logLine("[Camera] frames ended: " + escapeForLog(failure));
            break;
        }
        // A reply without bytes is skipped and the stream goes on. If onFrame calls stopFrames,
        // the loop notices at its next while check.
        if (reply->bytes && !reply->bytes->empty()) onFrame(std::move(*reply->bytes));
        // The pause starts after delivery, so an answer taking 60 ms plus the default 150 ms puts
        // requests at least 210 ms apart. redirect_error keeps a failed wait from throwing.
        if (options_.frameInterval > std::chrono::steady_clock::duration::zero()) {
            pause.expires_after(options_.frameInterval);
            boost::system::error_code ec;
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
    }
    // After a stop the generation differs and the flags may already belong to a newer loop, so
    // they are left alone.
    if (generation_ == generation) {
        // The page or its camera went away: opening again starts afresh.
        running_ = false;
        open_ = false;
    }
}

void BrowserCamera::stopFrames() {
    // Read before open_ is cleared; a second stop finds it false and sends no further
    // "camera.close".
    const bool wasOpen = open_;
    running_ = false;
    open_ = false;
    ++generation_;
    auto channel = wasOpen ? channel_() : nullptr;
    if (!channel) return;
    // The channel is a parameter, so it lives in the coroutine frame; a capture would die with the
    // temporary lambda. The camera itself is not used, so it may be destroyed meanwhile.
    spawnDetached(
        mainExecutor(),
        [](std::shared_ptr<ui::DeviceChannel> channel) -> Task<void> {
            ui::DeviceRequest request{.name = "camera.close", .args = nlohmann::json::object(), .maxUploadBytes = 0, .timeout = std::chrono::seconds(5)};
            try {
                co_await channel->request(std::move(request));
            } catch (const ui::DeviceRequestFailed& e) {
                logLine("[Camera] close failed: " + escapeForLog(e.code));
            }
        }(std::move(channel)),
        "[Camera]");
}

void installBrowserCamera() {
    ui::addPageScript("camera", std::string(cameraScript));
    setDefaultFrameSource(std::make_shared<BrowserCamera>());
}

} // namespace zuno::camera

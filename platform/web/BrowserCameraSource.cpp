/*
 * Takes a photo or a clip through a camera panel in the browser page and stores the result as a
 * file. isAvailable answers at once from the shared Known record and, on its first call with a
 * page, sends "camera.devices" to fill it in. capture sends "camera.capture", waits for the
 * person, writes the uploaded bytes and returns the media type and path; its outcome also updates
 * Known. installBrowserCameraSource ties one source to the availability check and to the
 * "systemCamera" piece, where systemCameraItems turns the capture into strings.
 */
#include "platform/web/BrowserCameraSource.hpp"

#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/capture/CameraSource.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno::capture {

namespace {

// The camera in a panel over the page with its own buttons, as the system camera would be.
constexpr std::string_view cameraSourceScript = R"JS(
zuno.device.register('camera.devices', async () => {
  if (!navigator.mediaDevices || !navigator.mediaDevices.enumerateDevices) return {video: false};
  return {video: (await navigator.mediaDevices.enumerateDevices()).some((d) => d.kind === 'videoinput')};
});
zuno.device.register('camera.capture', async (args, ctx) => {
  const video = args.mode === 'video';
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) throw {code: 'no-camera', message: 'no media devices'};
  let stream;
  try {
    // Clips at a medium size, as the system camera records them.
    const size = video ? {width: {ideal: 640}, height: {ideal: 480}} : {};
    stream = await navigator.mediaDevices.getUserMedia({video: {facingMode: 'environment', ...size}, audio: video});
  } catch (e) {
    const refused = e && (e.name === 'NotAllowedError' || e.name === 'SecurityError');
    throw {code: refused ? 'denied' : 'no-camera', message: String((e && e.name) || e)};
  }
  const panel = document.createElement('div');
  panel.dataset.testid = 'CameraCapturePanel';
  panel.style.cssText = 'position:fixed;inset:0;z-index:2147483000;background:#000;display:flex;flex-direction:column';
  const view = document.createElement('video');
  view.muted = true;
  view.playsInline = true;
  view.srcObject = stream;
  view.style.cssText = 'flex:1;min-height:0;width:100%;object-fit:cover';
  const bar = document.createElement('div');
  bar.style.cssText = 'display:flex;justify-content:space-around;align-items:center;padding:18px';
  const button = (testid, text) => {
    const b = document.createElement('button');
    b.dataset.testid = testid;
    b.textContent = text;
    b.style.cssText = 'font:inherit;padding:10px 18px;border-radius:20px;border:0';
    bar.appendChild(b);
    return b;
  };
  const cancel = button('CameraCancel', '取消');
  const shutter = button('CameraShutter', video ? '录制' : '拍照');
  panel.append(view, bar);
  document.body.appendChild(panel);
  const close = () => { for (const t of stream.getTracks()) t.stop(); panel.remove(); };
  // The buttons answer from the start; a picture waits for the camera's first frame.
  const playing = view.play().catch(() => {});
  const frame = async () => {
    await playing;
    if (!view.videoWidth) await new Promise((r) => view.addEventListener('loadeddata', r, {once: true}));
  };
  try {
    return await new Promise((resolve, reject) => {
      ctx.signal.addEventListener('abort', () => reject({code: 'cancelled', message: 'stopped'}), {once: true});
      cancel.addEventListener('click', () => reject({code: 'cancelled', message: 'cancelled'}));
      if (!video) {
        shutter.addEventListener('click', async () => {
          await frame();
          const canvas = document.createElement('canvas');
          canvas.width = view.videoWidth;
          canvas.height = view.videoHeight;
          canvas.getContext('2d').drawImage(view, 0, 0);
          canvas.toBlob((blob) => blob ? resolve(zuno.device.withBytes(blob, {type: 'image/jpeg'}))
                                       : reject({code: 'failed', message: 'no picture'}), 'image/jpeg', 0.9);
        }, {once: true});
        return;
      }
      const type = ['video/mp4', 'video/webm'].find((t) => window.MediaRecorder && MediaRecorder.isTypeSupported(t));
      if (!type) { reject({code: 'no-camera', message: 'no recorder'}); return; }
      let recorder = null;
      const chunks = [];
      shutter.addEventListener('click', async () => {
        if (!recorder) {
          recorder = new MediaRecorder(stream, {mimeType: type});
          recorder.ondataavailable = (e) => { if (e.data && e.data.size) chunks.push(e.data); };
          recorder.onstop = () => resolve(zuno.device.withBytes(new Blob(chunks, {type}), {type}));
          await frame();
          recorder.start(250);
          shutter.textContent = '停止';
        } else if (recorder.state === 'recording') {
          recorder.stop();
        }
      });
    });
  } finally {
    close();
  }
});
)JS";

// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX" in upper-case hexadecimal.
std::string newUUID() {
    auto b = crypto::randomBytes(16);
    // Sets the fixed bits: the high half of byte 6 becomes 4 (0xAB gives 0x4B), and the top two
    // bits of byte 8 become binary 10 (0xFF gives 0xBF), so Y is 8, 9, A or B.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // i counts bytes, two digits each, so the dashes fall after 8, 12, 16 and 20 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0x0F];
    }
    return out;
}

} // namespace

// directories_ is built from options_, as the parameter has been moved from by then. Members are
// initialised in declaration order, so options_ has to stand ahead of directories_ in the class.
BrowserCameraSource::BrowserCameraSource(std::function<std::shared_ptr<ui::DeviceChannel>()> channel, Options options)
    : channel_(std::move(channel)), options_(std::move(options)), directories_(options_.makeDirectory) {}

// Does not wait for the page: the call that sends the question returns what known_ holds at that
// moment, and a later call sees the reply. Without a page it returns false and leaves asked alone,
// so the question can still be sent once a page is there.
bool BrowserCameraSource::isAvailable() const {
    auto channel = channel_();
    if (!channel) return false;
    if (!known_->asked) {
        known_->asked = true;
        spawnDetached(mainExecutor(), askForCamera(std::move(channel), known_), "[Camera]");
    }
    return !known_->noCamera;
}

// Works only on its two shared_ptr parameters, so it can finish after the source is gone.
Task<void> BrowserCameraSource::askForCamera(std::shared_ptr<ui::DeviceChannel> channel, std::shared_ptr<Known> known) {
    ui::DeviceRequest request{.name = "camera.devices", .args = nlohmann::json::object(), .maxUploadBytes = 0,
                              .timeout = std::chrono::seconds(10)};
    try {
        auto reply = co_await channel->request(std::move(request));
        // {"video": false} sets noCamera to true; a reply of another shape leaves it as it was.
        if (reply.result.is_object() && reply.result.contains("video") && reply.result["video"].is_boolean())
            known->noCamera = !reply.result["video"].get<bool>();
    } catch (const ui::DeviceRequestFailed& e) {
        // Not known: a capture will tell.
        logLine("[Camera] devices unknown: " + escapeForLog(e.code));
    }
}

// An empty result covers no page, a cancelled or failed request and a reply without bytes alike.
// Members are used after the wait, so the caller has to keep the source alive until the task ends.
Task<std::optional<CameraCapture>> BrowserCameraSource::capture(Mode mode) {
    auto channel = channel_();
    if (!channel) co_return std::nullopt;
    const bool video = mode == Mode::video;
    // No time limit: the person takes the picture when they are ready.
    ui::DeviceRequest request{.name = "camera.capture",
                              .args = {{"mode", video ? "video" : "photo"}},
                              .maxUploadBytes = video ? options_.maxVideoBytes : options_.maxPhotoBytes,
                              .timeout = std::nullopt};
    ui::DeviceReply reply;
    std::string failure;
    try {
        reply = co_await channel->request(std::move(request));
    } catch (const ui::DeviceRequestFailed& e) {
        failure = e.code;
    }
    if (!failure.empty()) {
        // "no-camera" makes later isAvailable calls return false. "denied" is logged but leaves
        // known_ as it is, and "cancelled" is an ordinary end that isn't logged.
        if (failure == "no-camera") known_->noCamera = true;
        if (failure != "cancelled") logLine("[Camera] capture failed: " + escapeForLog(failure));
        co_return std::nullopt;
    }
    // An answer without a failure shows that the page has a camera, even if the check below finds
    // no bytes.
    known_->noCamera = false;
    if (!reply.bytes || reply.bytes->empty()) {
        logLine("[Camera] capture brought no bytes");
        co_return std::nullopt;
    }
    std::string type;
    if (reply.result.is_object() && reply.result.contains("type") && reply.result["type"].is_string())
        type = reply.result["type"].get<std::string>();
    // The extension follows what the page says it recorded, from a fixed list only.
    std::string ext = "jpg";
    // The prefix also matches a type with parameters, such as "video/mp4;codecs=avc1". Any other
    // type, a missing one included, is stored as webm, and a photo is jpg whatever the page says.
    if (video) ext = type.starts_with("video/mp4") ? "mp4" : "webm";
    const auto dir = directories_.make();
    const auto file = dir / (newUUID() + "." + ext);
    paths::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(reply.bytes->data()), reply.bytes->size()));
    // The media type follows the mode, not the container: mp4 and webm are both "public.movie".
    co_return CameraCapture{.mediaType = video ? "public.movie" : "public.image", .file = file};
}

// Gives two strings in fixed order, type then path; a capture that brought nothing stays an empty
// result.
ui::PieceResult BrowserCameraSource::systemCameraItems(const std::optional<CameraCapture>& capture) {
    if (!capture) return std::nullopt;
    return std::vector<std::string>{capture->mediaType, capture->file.string()};
}

BrowserCameraSource::Mode BrowserCameraSource::modeOf(const ui::PieceOptions& options) {
    return ui::pieceOption(options, "mode") == "video" ? Mode::video : Mode::photo;
}

namespace {
// Both parameters are taken by value: source stays in the coroutine frame and so outlives the
// untimed wait in capture, which a reference would not ensure.
Task<ui::PieceResult> systemCamera(std::shared_ptr<BrowserCameraSource> source, ui::PieceOptions options) {
    co_return BrowserCameraSource::systemCameraItems(co_await source->capture(BrowserCameraSource::modeOf(options)));
}
} // namespace

void installBrowserCameraSource() {
    ui::addPageScript("cameraCapture", std::string(cameraSourceScript));
    // Both lambdas share this one source, so a "no-camera" met during a capture is seen by the
    // next availability check.
    auto source = std::make_shared<BrowserCameraSource>();
    setCameraSourceCheck([source] { return source->isAvailable(); });
    ui::setPieceBacking("systemCamera", [source](ui::PieceOptions options) { return systemCamera(source, std::move(options)); });
}

} // namespace zuno::capture

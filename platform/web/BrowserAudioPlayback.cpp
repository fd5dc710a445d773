#include "platform/web/BrowserAudioPlayback.hpp"

#include <string_view>

#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/playback/AudioClipProbe.hpp"

namespace zuno::playback {

namespace {

// One audio element per request, in the page (hidden) while it plays; the answer comes when it
// ends, an error or a refused start fails the request, and an abort silences it.
constexpr std::string_view audioScript = R"JS(
zuno.device.register('audio.play', (args, ctx) => new Promise((resolve, reject) => {
  const audio = document.createElement('audio');
  audio.hidden = true;
  audio.preload = 'auto';
  audio.setAttribute('data-zuno-audio', '');
  let settled = false;
  const finish = (settle) => {
    if (settled) return;
    settled = true;
    audio.pause();
    audio.removeAttribute('src');
    audio.load();
    audio.remove();
    settle();
  };
  audio.addEventListener('ended', () => finish(() => resolve({ended: true})));
  audio.addEventListener('error', () => finish(() => reject({code: 'media-error', message: String(audio.error ? audio.error.code : '')})));
  if (ctx.signal.aborted) return finish(() => resolve(null));
  ctx.signal.addEventListener('abort', () => finish(() => resolve(null)));
  audio.src = String(args.src || '');
  document.body.appendChild(audio);
  audio.play().catch((e) => finish(() => reject({code: (e && e.name) || 'play-failed', message: String((e && e.message) || '')})));
}));
)JS";

} // namespace

BrowserAudioPlayer::BrowserAudioPlayer(std::function<std::shared_ptr<ui::DeviceChannel>()> channel, std::filesystem::path clip)
    : channel_(std::move(channel)), clip_(std::move(clip)) {}

BrowserAudioPlayer::~BrowserAudioPlayer() { task_.cancel(); }

bool BrowserAudioPlayer::play() {
    stop();
    auto channel = channel_();
    if (!channel) return false;
    auto media = channel->serveFile(clip_, "audio/mp4");
    if (!media) return false;
    playing_ = true;
    task_ = TaskHandle::spawn(mainExecutor(), playing(weak_from_this(), ++run_, channel, std::move(media)), "[Audio]");
    return true;
}

void BrowserAudioPlayer::stop() {
    // A later answer of the stopped run is not this clip's end any more.
    ++run_;
    playing_ = false;
    task_.cancel();
}

Task<void> BrowserAudioPlayer::playing(std::weak_ptr<BrowserAudioPlayer> weak, std::uint64_t run,
                                       std::shared_ptr<ui::DeviceChannel> channel, ui::ServedMedia media) {
    // Stopped before this task got its first turn: the page is not asked at all.
    if (auto self = weak.lock(); !self || self->run_ != run) co_return;
    // The address, never the file's path, goes to the page.
    ui::DeviceRequest request{.name = "audio.play", .args = {{"src", media.url()}}, .maxUploadBytes = 0, .timeout = std::nullopt};
    std::string failure;
    // The awaited call is made outside the try block: GCC 12 may destroy a temporary of an
    // awaited expression inside one twice.
    auto asking = channel->request(std::move(request));
    try {
        co_await std::move(asking);
    } catch (const ui::DeviceRequestFailed& e) {
        failure = e.code;
    }
    media.reset();
    auto self = weak.lock();
    if (!self || self->run_ != run) co_return;
    self->playing_ = false;
    if (!failure.empty()) logLine("[Audio] clip not played: " + escapeForLog(failure));
    self->reportFinished(failure.empty());
}

BrowserAudioOutput::BrowserAudioOutput(std::function<std::shared_ptr<ui::DeviceChannel>()> channel) : channel_(std::move(channel)) {}

std::shared_ptr<AudioPlayer> BrowserAudioOutput::makePlayer(const std::filesystem::path& clip) {
    if (!probeAudioClip(clip)) throw AudioPlaybackError("not an audio clip");
    return std::make_shared<BrowserAudioPlayer>(channel_, clip);
}

void installBrowserAudioPlayback() {
    ui::addPageScript("audio", std::string(audioScript));
    setDefaultAudioOutput(std::make_shared<BrowserAudioOutput>());
}

} // namespace zuno::playback

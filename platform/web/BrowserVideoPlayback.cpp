/*
 * Plays a video file in a browser page and mirrors its paused state on the host. The output serves
 * the file through the device channel and hands the resulting address to a player, which spawns a
 * watch task. That task keeps a "video.show" request open that the page answers when the element's
 * state differs from the one it was sent. Player and task share a small State, so the task does
 * not depend on the player object.
 */
#include "platform/web/BrowserVideoPlayback.hpp"

#include <chrono>
#include <string_view>

#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno::playback {

namespace {

// Elements by the host's id, each placed in the player view while there is one. "video.show"
// makes the element once and answers when its paused state differs from what the host knows;
// the host asks again with the new state. Aborting that request means the player is gone.
constexpr std::string_view videoScript = R"JS(
const videos = new Map();
const follow = () => {
  if (!videos.size) return;
  const view = document.querySelector('[data-testid="VideoPlayerView"]');
  for (const v of videos.values()) if (view && v.parentElement !== view) view.appendChild(v);
  requestAnimationFrame(follow);
};
zuno.device.register('video.show', (args, ctx) => new Promise((resolve) => {
  const id = String(args.id);
  let v = videos.get(id);
  if (!v) {
    v = document.createElement('video');
    v.controls = true;
    v.playsInline = true;
    v.preload = 'metadata';
    v.setAttribute('data-zuno-video', '');
    v.style.cssText = 'display:block;width:100%;height:100%;object-fit:contain;background:#000';
    v.src = String(args.src || '');
    videos.set(id, v);
    if (videos.size === 1) requestAnimationFrame(follow);
  }
  const known = !!args.paused;
  const check = () => { if (v.paused !== known) done({paused: v.paused}); };
  const done = (value) => {
    v.removeEventListener('play', check);
    v.removeEventListener('pause', check);
    resolve(value);
  };
  const gone = () => {
    done(null);
    v.pause();
    v.removeAttribute('src');
    v.load();
    v.remove();
    videos.delete(id);
  };
  if (ctx.signal.aborted) return gone();
  ctx.signal.addEventListener('abort', gone);
  v.addEventListener('play', check);
  v.addEventListener('pause', check);
  check();
}));
zuno.device.register('video.pause', async (args) => {
  const v = videos.get(String(args.id));
  if (v) v.pause();
  return null;
});
)JS";

// Gives "v1", "v2" and so on. The counter is shared by all players and has no lock, so players
// must be made on one executor.
std::string nextElementId() {
    static std::uint64_t next = 0;
    return "v" + std::to_string(++next);
}

} // namespace

BrowserVideoPlayer::BrowserVideoPlayer(std::shared_ptr<ui::DeviceChannel> channel, ui::ServedMedia media)
    : channel_(std::move(channel)), media_(std::move(media)) {
    // Set before the watch is spawned, because its first request names the element by this id.
    state_->id = nextElementId();
    // Without a page or a served file there is no watch, and pause() merely notes the state.
    if (!channel_ || !media_) return;
    // The task receives the shared state, the channel and the address, not `this`, so it can
    // safely unwind after the player is gone.
    watch_ = TaskHandle::spawn(mainExecutor(), watch(state_, channel_, media_.url()), "[Video]");
}

// Cancelling a pending "video.show" aborts it in the page, whose handler then pauses, unloads and
// removes the element.
BrowserVideoPlayer::~BrowserVideoPlayer() { watch_.cancel(); }

void BrowserVideoPlayer::pause() {
    state_->paused = true;
    if (!channel_ || !media_) return;
    // Channel and id are parameters and not captures, since a coroutine keeps its parameters in
    // its own frame while the lambda object is gone after this statement.
    spawnDetached(
        mainExecutor(),
        [](std::shared_ptr<ui::DeviceChannel> channel, std::string id) -> Task<void> {
            ui::DeviceRequest request{.name = "video.pause", .args = {{"id", id}}, .maxUploadBytes = 0, .timeout = std::chrono::seconds(5)};
            auto asking = channel->request(std::move(request));
            try {
                co_await std::move(asking);
            } catch (const ui::DeviceRequestFailed& e) {
                logLine("[Video] pause failed: " + escapeForLog(e.code));
            }
        }(channel_, state_->id),
        "[Video]");
}

// Long-polls the page. Starting from paused = true, a person pressing play brings the answer
// {paused: false}; that is stored, and the next request carries false and waits for a pause.
Task<void> BrowserVideoPlayer::watch(std::shared_ptr<State> state, std::shared_ptr<ui::DeviceChannel> channel, std::string src) {
    for (;;) {
        // The address matters only to the first request, which creates the element; later ones
        // find it by id. There is no timeout because the answer waits for the person.
        ui::DeviceRequest request{.name = "video.show",
                                  .args = {{"id", state->id}, {"src", src}, {"paused", state->paused}},
                                  .maxUploadBytes = 0,
                                  .timeout = std::nullopt};
        ui::DeviceReply reply;
        // The awaited call is made outside the try block: GCC 12 may destroy a temporary of an
        // awaited expression inside one twice.
        auto asking = channel->request(std::move(request));
        try {
            reply = co_await std::move(asking);
        } catch (const ui::DeviceRequestFailed& e) {
            logLine("[Video] player view ended: " + escapeForLog(e.code));
            co_return;
        }
        const auto& r = reply.result;
        // Only a change is an answer; anything else would only ask the same question again.
        if (!r.is_object() || !r.contains("paused") || !r["paused"].is_boolean() || r["paused"].get<bool>() == state->paused) co_return;
        // Must be stored before asking again: with the old value the page would see a difference
        // and answer at once.
        state->paused = r["paused"].get<bool>();
    }
}

BrowserVideoOutput::BrowserVideoOutput(std::function<std::shared_ptr<ui::DeviceChannel>()> channel) : channel_(std::move(channel)) {}

// Returns a player even without a page; its media is then empty and it shows nothing, so callers
// need no null check.
std::shared_ptr<VideoPlayer> BrowserVideoOutput::makePlayer(const std::filesystem::path& file) {
    auto channel = channel_();
    ui::ServedMedia media;
    if (channel) media = channel->serveFile(file, "video/mp4");
    return std::make_shared<BrowserVideoPlayer>(std::move(channel), std::move(media));
}

void installBrowserVideoPlayback() {
    ui::addPageScript("video", std::string(videoScript));
    setDefaultVideoOutput(std::make_shared<BrowserVideoOutput>());
}

} // namespace zuno::playback

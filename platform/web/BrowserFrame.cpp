/*
 * Shows an iframe in the browser page and carries messages both ways over the device channel. The
 * constructor starts watch(), which keeps one "frame.show" request open at a time: the first makes
 * the frame, and each answer brings the messages queued since the last. post() and the destructor
 * send their own requests beside that loop without waiting for them. The loop can outlive the
 * object, so it works on copies and shares only the message handler's holder, which the destructor
 * empties.
 */
#include "platform/web/BrowserFrame.hpp"

#include <chrono>

#include <boost/asio/steady_timer.hpp>
#include <string_view>

#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno::web {

namespace {

// Frames by the host's id. The element is laid over its view, above everything, rather than put
// inside it: moving an iframe in the document reloads it, and redraws may replace the view's element. "frame.show"
// makes the frame once and answers with the messages it posted since the last answer; the host
// asks again at once.
constexpr std::string_view frameScript = R"JS(
const frames = new Map();
const place = () => {
  if (!frames.size) return;
  for (const f of frames.values()) {
    const view = document.querySelector('[data-testid="' + f.view + '"]');
    const r = view && view.getBoundingClientRect();
    if (!r || r.width === 0 || r.height === 0) { f.el.style.display = 'none'; continue; }
    const s = f.el.style;
    s.display = 'block'; s.left = r.left + 'px'; s.top = r.top + 'px'; s.width = r.width + 'px'; s.height = r.height + 'px';
  }
  requestAnimationFrame(place);
};
window.addEventListener('message', (e) => {
  for (const f of frames.values()) {
    if (!e.source || e.source !== f.el.contentWindow) continue;
    // Scripts alone give the frame an opaque origin; anything else is not the frame we made.
    if (e.origin !== 'null' || f.el.getAttribute('src') !== f.src) return;
    let text;
    try { text = JSON.stringify(e.data); } catch (_) { return; }
    if (typeof text !== 'string' || text.length > f.max || f.queue.length >= 256) return;
    f.queue.push(text);
    f.flush();
    return;
  }
});
zuno.device.register('frame.show', (args, ctx) => new Promise((resolve) => {
  const id = String(args.id);
  let f = frames.get(id);
  if (!f) {
    const el = document.createElement('iframe');
    el.setAttribute('sandbox', 'allow-scripts');
    el.setAttribute('referrerpolicy', 'no-referrer');
    el.setAttribute('title', String(args.title || ''));
    el.setAttribute('data-zuno-frame', id);
    el.style.cssText = 'position:fixed;border:0;z-index:2147483000;background:#fff;display:none';
    const src = String(args.src || '');
    el.setAttribute('src', src);
    f = { el, src, view: String(args.view || ''), queue: [], max: Number(args.maxMessageBytes) || 16384, flush: () => {} };
    frames.set(id, f);
    document.body.appendChild(f.el);
    if (frames.size === 1) requestAnimationFrame(place);
  }
  const gone = () => { f.flush = () => {}; resolve(null); };
  if (ctx.signal.aborted) return gone();
  ctx.signal.addEventListener('abort', gone);
  f.flush = () => {
    if (!f.queue.length) return;
    let n = 0, size = 0;
    while (n < f.queue.length && (n === 0 || size + f.queue[n].length <= f.max)) size += f.queue[n++].length;
    f.flush = () => {};
    ctx.signal.removeEventListener('abort', gone);
    resolve({ messages: f.queue.splice(0, n) });
  };
  f.flush();
}));
// The frame's origin is opaque, so '*' is the only target there is; the app page's frame-src
// keeps the frame on the origin it was given.
zuno.device.register('frame.post', async (args) => {
  const f = frames.get(String(args.id));
  if (!f || !f.el.contentWindow) return false;
  f.el.contentWindow.postMessage(args.message, '*');
  return true;
});
zuno.device.register('frame.close', async (args) => {
  const f = frames.get(String(args.id));
  if (f) { f.el.remove(); frames.delete(String(args.id)); }
  return null;
});
)JS";

// The page finds a frame by this id, so a repeated one would reach an older frame. The plain
// counter gives "f1", "f2" and so on, and has no lock because frames are made on the main executor
// only.
std::string nextFrameId() {
    static std::uint64_t next = 0;
    return "f" + std::to_string(++next);
}

// Starts a request nobody waits for. A failure is only logged, so the caller never learns of it.
void fireAndForget(std::shared_ptr<ui::DeviceChannel> channel, ui::DeviceRequest request) {
    // The lambda captures nothing and takes its data as parameters: those move into the coroutine,
    // while captures would die with the lambda object at the first wait.
    spawnDetached(
        mainExecutor(),
        [](std::shared_ptr<ui::DeviceChannel> channel, ui::DeviceRequest request) -> Task<void> {
            // Copied before the request is moved away, as the log line below still needs it.
            const std::string name = request.name;
            auto asking = channel->request(std::move(request));
            try {
                co_await std::move(asking);
            } catch (const ui::DeviceRequestFailed& e) {
                logLine("[Frame] " + name + " failed: " + escapeForLog(e.code));
            }
        }(std::move(channel), std::move(request)),
        "[Frame]");
}

} // namespace

BrowserFrame::BrowserFrame(std::shared_ptr<ui::DeviceChannel> channel, Options options, std::function<void(std::string)> onMessage)
    : channel_(std::move(channel)), id_(nextFrameId()),
      onMessage_(std::make_shared<std::function<void(std::string)>>(std::move(onMessage))) {
    // Without a channel no loop starts, and post() and the destructor check for the same case.
    if (!channel_) return;
    // The loop gets copies rather than this object, so it never touches a destroyed frame.
    watch_ = TaskHandle::spawn(mainExecutor(), watch(channel_, id_, std::move(options), onMessage_), "[Frame]");
}

BrowserFrame::~BrowserFrame() {
    *onMessage_ = nullptr;
    // The handler is emptied before this, so a loop that is still finishing has nothing to call
    // into the owner's state with.
    watch_.cancel();
    // A destructor cannot await, so the page is told to remove the element by a detached request
    // with its own hold on the channel.
    if (channel_)
        fireAndForget(channel_, ui::DeviceRequest{.name = "frame.close", .args = {{"id", id_}}, .maxUploadBytes = 0,
                                                  .timeout = std::chrono::seconds(5)});
}

// Nothing is queued on the host: if the page has no frame of this id yet, its handler answers
// false, and that answer is not looked at.
void BrowserFrame::post(nlohmann::json message) {
    if (!channel_) return;
    fireAndForget(channel_, ui::DeviceRequest{.name = "frame.post", .args = {{"id", id_}, {"message", std::move(message)}},
                                              .maxUploadBytes = 0, .timeout = std::chrono::seconds(5)});
}

Task<void> BrowserFrame::watch(std::shared_ptr<ui::DeviceChannel> channel, std::string id, Options options,
                               std::shared_ptr<std::function<void(std::string)>> onMessage) {
    int waits = 0;
    for (;;) {
        // Every round sends the full description. A page that has the frame uses only the id to
        // find it; a reloaded page has none and builds it again from the rest. There is no
        // timeout, since the frame may stay silent for any length of time.
        ui::DeviceRequest request{.name = "frame.show",
                                  .args = {{"id", id}, {"src", options.src}, {"view", options.view}, {"title", options.title},
                                           {"maxMessageBytes", options.maxMessageBytes}},
                                  .maxUploadBytes = 0,
                                  .timeout = std::nullopt};
        ui::DeviceReply reply;
        // Carries the outcome out of the catch block, because C++ does not allow co_await inside a
        // handler.
        bool noPage = false;
        // Awaited outside the try block: GCC 12 may destroy a temporary of an awaited expression twice.
        auto asking = channel->request(std::move(request));
        try {
            reply = co_await std::move(asking);
        } catch (const ui::DeviceRequestFailed& e) {
            // Only "unavailable" is retried, and only it raises the count. With the defaults, 600
            // failures in a row are each followed by a 500 ms pause, about five minutes in all,
            // and the 601st ends the loop.
            if (e.code != "unavailable" || ++waits > options.maxPageWaits) {
                logLine("[Frame] frame ended: " + escapeForLog(e.code));
                co_return;
            }
            noPage = true;
        }
        if (noPage) {
            // The page that connects next (or the reloaded one) is shown the frame.
            asio::steady_timer pause(mainExecutor(), options.pageWait);
            co_await pause.async_wait(asio::use_awaitable);
            continue;
        }
        // Any answer shows that a page is there, so the limit counts failures in a row and not
        // over the frame's life.
        waits = 0;
        const auto& r = reply.result;
        // A reply without a message list, such as the null the page gives for an aborted request,
        // ends the loop for good.
        if (!r.is_object() || !r.contains("messages") || !r["messages"].is_array()) co_return;
        for (const auto& m : r["messages"]) {
            // The page keeps to the size it was given; one that does not is not heard.
            if (!m.is_string() || m.get_ref<const std::string&>().size() > options.maxMessageBytes) continue;
            // The handler gets JSON text, not a parsed value: a posted string hi arrives with its
            // quotes. An emptied handler is skipped.
            if (*onMessage) (*onMessage)(m.get<std::string>());
        }
    }
}

// One script serves all frames, which it tells apart by id, so this does not depend on how many
// are made later.
void installBrowserFrames() { ui::addPageScript("frames", std::string(frameScript)); }

} // namespace zuno::web

#pragma once
// UI-LAYER-USAGE: the device channel
//
// Device pieces (camera, microphone, pickers, location, clipboard, save/share as a download,
// playback, open-URL) get their browser backing over the device channel: the host asks the page
// to run a named JavaScript handler and awaits its answer, a JSON result and, where the request
// allows it, bytes the page uploads under the per-launch secret. Put your own interface in
// platform/<piece> with a scripted fake for headless tests; the channel is only its browser side.
//
//   Host side (main executor):
//     auto channel = ui::deviceChannel();          // null while no web host runs
//     ui::DeviceRequest r;
//     r.name = "camera.frame";                     // 1 to 64 of [A-Za-z0-9._-]
//     r.args["facing"] = "back";                   // any JSON
//     r.maxUploadBytes = 8 << 20;                  // 0 (default): the answer carries no bytes
//     r.timeout = 30s;                             // default: none (a picker waits on the user)
//     ui::DeviceReply reply = co_await channel->request(r);
//     // reply.result: the handler's JSON; reply.bytes: std::optional<std::vector<std::uint8_t>>
//   Failures throw ui::DeviceRequestFailed{code, message}: "unavailable" (no page, or it closed),
//   "unsupported" (no handler of that name), "timeout", "too-large", "upload-failed", or the
//   handler's own code (e.g. "NotAllowedError" when the user denies a permission). Cancelling
//   the awaiting coroutine aborts the handler's ctx.signal. The page opened last is asked.
//
//   Page side: register the handler's script at start-up, before the web host prints its address:
//     ui::addPageScript("camera", R"JS(
//       zuno.device.register('camera.frame', async (args, ctx) => {
//         // ctx.signal: AbortSignal; ctx.maxUploadBytes: what the host takes
//         const blob = ...;
//         return zuno.device.withBytes(blob, {width: 640, height: 480});  // or return plain JSON
//       });
//     )JS");
//   A handler fails by throwing: the error's `code` (or `name`) is the code, its message the detail.
//
//   Media the page shows or plays (images, audio, video, downloads) are served by address only:
//     ui::ServedMedia m = channel->serveBytes(bytes, "image/jpeg");  // shared_ptr<const vector<uint8_t>>
//     ui::ServedMedia f = channel->serveFile(path, "video/mp4");     // read on request, path never shown
//     m.url();  // "http://127.0.0.1:<port>/<secret>/media/<id>", with byte ranges for players
//   The address works while the handle lives (move it where it should live; reset() ends it).
//   Hand it to AsyncImage, or in a request's args to a page handler (a player, a download link).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/DeviceChannel.hpp"
#include "platform/ui/Host.hpp"

namespace zuno::ui {

// Serves a host's screens to one browser on this machine: the page, redraws as keyed patches
// over a WebSocket, and the page's taps, input and gestures back to the host. It listens on
// 127.0.0.1 only, and every address it serves carries a random secret (see url()): requests
// without it, for another host name, or from another site's page are refused. A page whose
// connection ends says so and connects again by itself, once the server it reaches has proved
// that it knows the secret (see WebAccess); one served by an earlier run of a host at the same
// address loads itself anew from this one. Runs on the main executor.
class WebHost {
public:
    struct Options {
        unsigned short port = 0;  // 0: any free port
        // `port` taken: any free one instead, with a fresh secret (a page left open at `port`
        // would otherwise give the secret to whoever holds that port now).
        bool anyPortWhenTaken = false;
        // The secret of the page's address (64 hex digits); empty: a fresh one.
        std::string secret;
        int viewportWidth = 390;
        int viewportHeight = 844;
        std::string title = "Zunora";
        std::size_t maxMessageBytes = 64 * 1024;
        std::size_t maxUploadBytes = 64 * 1024 * 1024;  // the most any device request may allow
        std::size_t maxConnections = 64;                 // let in and open at once; more are closed as they come
        // A connection is let in by a first request line that carries the secret, sent within
        // this time; until then it waits apart and counts against no cap but its own.
        std::chrono::milliseconds admissionTimeout{2000};
        std::size_t maxWaitingConnections = 2048;        // one more closes the oldest waiting one
        // The time a connection let in has for each request's whole header; then it is closed.
        std::chrono::milliseconds headerTimeout{5000};
        std::chrono::milliseconds acceptRetryDelay{100}; // the pause after a failed accept
        // A picture or clip the app let go keeps its address this long: the page may be loading
        // it for an element the next patch replaces.
        std::chrono::milliseconds mediaReleaseGrace{10000};
    };

    WebHost(Host& host, Options options);
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // Binds and starts accepting; returns the bound port.
    unsigned short start();
    void stop();
    unsigned short port() const;
    // The page's address with its secret: "http://127.0.0.1:<port>/<secret>/".
    // Print it for the user; never log it elsewhere.
    std::string url() const;
    // The secret of that address, to keep for the next run (never to log).
    const std::string& secret() const;

    std::size_t connectedClients() const;
    std::uint64_t patchMessagesSent() const;
    std::uint64_t fullPagesSent() const;
    // Event messages refused as malformed (oversized ones close their connection instead).
    std::uint64_t refusedMessages() const;

    // Carries out one event message from the page (what the WebSocket receives).
    void handleEvent(const std::string& json);
    // The page markup (shell, styles, script and the current screen).
    std::string page() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace zuno::ui

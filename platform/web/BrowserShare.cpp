#include "platform/web/BrowserShare.hpp"

#include <string_view>

#include "platform/foundation/Log.hpp"

namespace zuno::share {

namespace {

// The page reads the bytes first, so the host can stop serving them once it has answered; the
// download then comes from the page's own copy.
constexpr std::string_view shareScript = R"JS(
zuno.device.register('share.download', async (args, ctx) => {
  const res = await fetch(String(args.src || ''), {signal: ctx.signal});
  if (!res.ok) throw {code: 'fetch-failed', message: String(res.status)};
  const blob = await res.blob();
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = String(args.name || 'download');
  a.hidden = true;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  return {size: blob.size};
});
)JS";

} // namespace

BrowserShare::BrowserShare(std::function<std::shared_ptr<ui::DeviceChannel>()> channel, std::chrono::steady_clock::duration timeout)
    : channel_(std::move(channel)), timeout_(timeout) {}

Task<void> BrowserShare::share(SharedFile file) {
    if (!file.bytes) throw ShareError("nothing to share");
    auto channel = channel_();
    if (!channel) throw ShareError("no page to share in");
    auto media = channel->serveBytes(file.bytes, file.contentType);
    if (!media) throw ShareError("the page cannot be handed the file");
    ui::DeviceRequest request{.name = "share.download",
                              .args = {{"src", media.url()}, {"name", file.fileName}},
                              .maxUploadBytes = 0,
                              .timeout = timeout_};
    std::string failure;
    // The awaited call is made outside the try block: GCC 12 may destroy a temporary of an
    // awaited expression inside one twice.
    auto asking = channel->request(std::move(request));
    try {
        co_await std::move(asking);
    } catch (const ui::DeviceRequestFailed& e) {
        failure = e.code;
    }
    if (!failure.empty()) {
        logLine("[Share] download failed: " + escapeForLog(failure));
        throw ShareError("the page did not download the file: " + failure);
    }
}

void installBrowserShare() {
    ui::addPageScript("share", std::string(shareScript));
    setDefaultShareTarget(std::make_shared<BrowserShare>());
}

} // namespace zuno::share

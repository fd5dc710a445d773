#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "platform/share/ShareTarget.hpp"
#include "platform/ui/DeviceChannel.hpp"

namespace zuno::share {

// Sharing in the browser page is a download: the host serves the bytes under the launch
// secret only until the page has read them, and the page saves them under the file's name.
class BrowserShare final : public ShareTarget {
public:
    // The channel comes from `channel` on every share, so a page that reconnects is found again.
    // A page that has not taken the file within `timeout` fails the share.
    explicit BrowserShare(std::function<std::shared_ptr<ui::DeviceChannel>()> channel = ui::deviceChannel,
                          std::chrono::steady_clock::duration timeout = std::chrono::seconds(60));
    Task<void> share(SharedFile file) override;

private:
    std::function<std::shared_ptr<ui::DeviceChannel>()> channel_;
    std::chrono::steady_clock::duration timeout_;
};

// The page's download handler ("share.download"), added to the page once before it loads, and
// the browser page as the app's share target.
void installBrowserShare();

} // namespace zuno::share

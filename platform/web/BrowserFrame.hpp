#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/async/TaskHandle.hpp"
#include "platform/ui/DeviceChannel.hpp"

namespace zuno::web {

// A page of another origin shown in the browser page: an iframe sandboxed to scripts alone, laid
// over the view with accessibility identifier `view` while that view is shown. The parent page
// hands up only messages whose source is this frame's window (its origin is opaque, "null"), as
// JSON texts of at most `maxMessageBytes`; the host posts messages down with post(). The frame
// goes when this object does. Main executor only.
class BrowserFrame {
public:
    struct Options {
        std::string src;
        std::string view;
        std::string title;
        std::size_t maxMessageBytes = 16 * 1024;
        // While no page is connected (not yet, or reloading) the frame is asked for again after
        // this pause, at most `maxPageWaits` times in a row.
        std::chrono::milliseconds pageWait{500};
        int maxPageWaits = 600;
    };

    // No page (`channel` null): a frame that shows nothing and hears nothing.
    BrowserFrame(std::shared_ptr<ui::DeviceChannel> channel, Options options, std::function<void(std::string)> onMessage);
    ~BrowserFrame();
    BrowserFrame(const BrowserFrame&) = delete;
    BrowserFrame& operator=(const BrowserFrame&) = delete;

    void post(nlohmann::json message);
    const std::string& id() const { return id_; }

private:
    static Task<void> watch(std::shared_ptr<ui::DeviceChannel> channel, std::string id, Options options,
                            std::shared_ptr<std::function<void(std::string)>> onMessage);

    std::shared_ptr<ui::DeviceChannel> channel_;
    std::string id_;
    std::shared_ptr<std::function<void(std::string)>> onMessage_;
    TaskHandle watch_;
};

// The page's frame handlers ("frame.show", "frame.post", "frame.close"), added once before it loads.
void installBrowserFrames();

} // namespace zuno::web

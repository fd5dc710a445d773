#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Host.hpp"

namespace zuno::ui {

// Serves a host's screens to one browser on this machine: the page, redraws as keyed patches
// over a WebSocket, and the page's taps, input and gestures back to the host. It listens on
// 127.0.0.1 only, and every address it serves carries a random per-launch secret (see url()):
// requests without it, for another host name, or from another site's page are refused.
// Runs on the main executor.
class WebHost {
public:
    struct Options {
        unsigned short port = 0;  // 0: any free port
        int viewportWidth = 390;
        int viewportHeight = 844;
        std::string title = "Zunora";
        std::size_t maxMessageBytes = 64 * 1024;
    };

    WebHost(Host& host, Options options);
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // Binds and starts accepting; returns the bound port.
    unsigned short start();
    void stop();
    unsigned short port() const;
    // The page's address with the per-launch secret: "http://127.0.0.1:<port>/<secret>/".
    // Print it for the user; never log it elsewhere.
    std::string url() const;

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

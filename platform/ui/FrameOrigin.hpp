#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuno::ui {

// One answer of a framed site: status, headers and body as the site makes them.
struct FrameAnswer {
    int status = 404;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Answers a request target ("/<prefix>/<path>?query") of one mounted site.
using FrameSite = std::function<FrameAnswer(std::string_view target)>;

// A second loopback origin of the web host, for pages the app shows in a sandboxed frame. Being
// another port it is another origin: nothing it serves can reach the app page's secret address,
// storage or WebSocket. Each mount gets a random path prefix; only GET and HEAD are answered, no
// cookie is ever set, and requests for another host name are refused. Main executor only.
class FrameOrigin : public std::enable_shared_from_this<FrameOrigin> {
public:
    struct Options {
        std::size_t maxConnections = 32;  // let in and open at once
        // A connection is let in by a first request line for a mounted site, sent within this
        // time; until then it waits apart and counts against no cap but its own.
        std::chrono::milliseconds admissionTimeout{2000};
        std::size_t maxWaitingConnections = 2048;         // one more closes the oldest waiting one
        std::chrono::milliseconds acceptRetryDelay{100};  // the pause after a failed accept
        // The app page's origins, the only ones that may frame what is served here.
        std::string parentOrigins;
    };

    // Removes its site when it goes away.
    class Mount {
    public:
        Mount() = default;
        Mount(std::weak_ptr<FrameOrigin> origin, std::string prefix) : origin_(std::move(origin)), prefix_(std::move(prefix)) {}
        Mount(Mount&& other) noexcept { *this = std::move(other); }
        Mount& operator=(Mount&& other) noexcept;
        Mount(const Mount&) = delete;
        Mount& operator=(const Mount&) = delete;
        ~Mount() { reset(); }
        void reset();
        // "/<random>/", empty when nothing is mounted.
        const std::string& prefix() const { return prefix_; }
        explicit operator bool() const { return !prefix_.empty(); }

    private:
        std::weak_ptr<FrameOrigin> origin_;
        std::string prefix_;
    };

    explicit FrameOrigin(Options options);
    FrameOrigin() : FrameOrigin(Options{}) {}
    ~FrameOrigin();
    FrameOrigin(const FrameOrigin&) = delete;
    FrameOrigin& operator=(const FrameOrigin&) = delete;

    // Binds 127.0.0.1 on any free port and starts accepting; returns the port.
    unsigned short start();
    void stop();
    unsigned short port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string origin() const;
    const std::string& parentOrigins() const;

    Mount mount(FrameSite site);
    std::size_t mountedSites() const;

    // The answer to one request, as the server sends it (the headers it always adds included).
    FrameAnswer answer(std::string_view method, std::string_view host, std::string_view target) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    unsigned short port_ = 0;
    friend class Mount;
    void unmount(const std::string& prefix);
};

// The frame origin of the running web host; null while none runs.
std::shared_ptr<FrameOrigin> frameOrigin();
void setFrameOrigin(std::shared_ptr<FrameOrigin> origin);

} // namespace zuno::ui

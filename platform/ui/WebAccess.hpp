#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zuno::ui {

// Who may reach the web host: a browser on this machine that was given the per-launch secret.
// Every address the host serves starts with "/<secret>/"; the Host header must name the
// loopback address the host listens on (no DNS rebinding) and an Origin, where one is sent,
// must be the host's own (no cross-site requests or WebSockets).
class WebAccess {
public:
    // A fresh secret from the system's secure random source.
    WebAccess();
    explicit WebAccess(std::string secret);

    static std::string newSecret();

    const std::string& secret() const { return secret_; }
    void setPort(unsigned short port) { port_ = port; }
    unsigned short port() const { return port_; }

    // "http://127.0.0.1:<port>/<secret>/"
    std::string baseURL() const;

    bool hostAllowed(std::string_view host) const;
    bool originAllowed(std::string_view origin) const;
    // The part of the target after "/<secret>/" when it carries the secret (compared in
    // constant time); none otherwise.
    std::optional<std::string_view> route(std::string_view target) const;

private:
    std::string secret_;
    unsigned short port_ = 0;
};

} // namespace zuno::ui

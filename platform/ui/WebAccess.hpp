#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuno::ui {

// Who may reach the web host: a browser on this machine that was given the secret.
// Every address the host serves starts with "/<secret>/"; the Host header must name the
// loopback address the host listens on (no DNS rebinding) and an Origin, where one is sent,
// must be the host's own (no cross-site requests or WebSockets).
//
// A page that was away proves the server it reaches knows the secret before it sends it there
// (another local user may hold the port while the app is stopped): it asks "/proof?n=<nonce>",
// 64 hex digits of its own fresh randomness, without the secret, and checks the answer, the
// HMAC-SHA256 of the nonce under a key derived from the secret (HKDF-SHA256, no salt, info
// "zunora page proof"). The answer tells nothing of the secret, and serves no other nonce.
class WebAccess {
public:
    // A fresh secret from the system's secure random source.
    WebAccess();
    explicit WebAccess(std::string secret);

    static std::string newSecret();
    static constexpr std::string_view proofPath = "/proof";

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
    // The answer to a proof request ("/proof?n=<64 lower-case hex digits>"), in hex; none for
    // any other target.
    std::optional<std::string> proof(std::string_view target) const;

private:
    std::string secret_;
    std::vector<std::uint8_t> proofKey_;
    unsigned short port_ = 0;
};

} // namespace zuno::ui

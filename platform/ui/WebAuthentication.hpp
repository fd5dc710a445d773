#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/async/Asio.hpp"
#include "platform/async/Promise.hpp"

namespace zuno::ui {

// The user left a browser sign-in at the provider, or a newer sign-in replaced it.
struct WebAuthenticationCancelled : std::runtime_error {
    WebAuthenticationCancelled() : std::runtime_error("web authentication cancelled") {}
};
// No browser could be shown the provider's page.
struct WebAuthenticationUnavailable : std::runtime_error {
    WebAuthenticationUnavailable() : std::runtime_error("no browser for web authentication") {}
};

// Runs a sign-in at an outside identity provider in the user's browser and reports the address
// the provider sent the browser back to: the stand-in for the platform's web authentication
// session. Main executor only.
class WebAuthenticationPresenter {
public:
    virtual ~WebAuthenticationPresenter() = default;
    // The loopback address the provider is told to send the browser back to.
    virtual std::string redirectURI() const = 0;
    // Shows `url` to the user and completes with the full address the browser came back to
    // once that carries `state`. One sign-in at a time: a newer call ends the earlier one with
    // WebAuthenticationCancelled.
    virtual Task<std::string> authenticate(std::string url, std::string state) = 0;
};

// The presenter of the window the app is shown in; none while no window is up.
std::shared_ptr<WebAuthenticationPresenter> webAuthenticationPresenter();
void setWebAuthenticationPresenter(std::shared_ptr<WebAuthenticationPresenter> presenter);

// The web host's backing: the provider's page opens in a new browser window and sends the
// browser back to "<origin>/oauth/callback", which the web host hands to deliver(). Only the
// sign-in under way, by its unguessable state, can be completed that way.
class LoopbackWebAuthentication final : public WebAuthenticationPresenter {
public:
    static constexpr std::string_view callbackPath = "/oauth/callback";
    using Opener = std::function<bool(const std::string& url)>;

    // `origin` is the web host's "http://127.0.0.1:<port>"; `open` shows an address to the user.
    LoopbackWebAuthentication(std::string origin, Opener open);

    std::string redirectURI() const override;
    Task<std::string> authenticate(std::string url, std::string state) override;

    // Whether a request target is on the callback path.
    static bool isCallback(std::string_view target);
    // Whether a request target is the callback of the sign-in under way: on the callback path,
    // with that sign-in's state.
    bool awaits(std::string_view target) const;
    // A request target on the callback path: true when its query carries the state of the
    // sign-in under way, which it then completes.
    bool deliver(std::string_view target);
    // What the browser window shows once it is back; `declined` when the provider answered
    // with an error instead of a code.
    static std::string callbackPage(bool completed, bool declined = false);
    // Whether a callback's query carries the provider's error.
    static bool carriesError(std::string_view target);
    // The user gave up on the sign-in under way.
    void cancel();

private:
    struct Pending {
        std::string state;
        Promise<std::string> result;
    };

    std::string origin_;
    Opener open_;
    std::shared_ptr<Pending> pending_;
};

} // namespace zuno::ui

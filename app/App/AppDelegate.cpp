/*
 * Carries the push token from the push service to the server. A launch asks for permission, and a
 * grant leads to registration on the main executor. Token and client may then arrive in either
 * order: each is stored and followed by registerToken, which sends only when both are present.
 */
#include "app/App/AppDelegate.hpp"

#include "core/Network/ZunoClient.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

AppDelegate::AppDelegate(std::shared_ptr<PushService> push) : push_(std::move(push)) {}

bool AppDelegate::didFinishLaunching() {
    // The delegate must already be owned by a shared_ptr here; otherwise weak stays empty and the
    // token is dropped.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    auto push = push_;
    push_->requestAuthorization([weak, push](bool granted) {
        if (!granted) return;
        asio::post(mainExecutor(), [weak, push] {
            push->registerForRemoteNotifications([weak](const Bytes& token) {
                asio::post(mainExecutor(), [weak, token] {
                    if (auto self = weak.lock()) self->didRegisterForRemoteNotifications(token);
                });
            });
        });
    });
    return true;
}

std::string AppDelegate::hexToken(const Bytes& token) { return toHex(token); }

void AppDelegate::didRegisterForRemoteNotifications(const Bytes& deviceToken) {
    pushToken_ = hexToken(deviceToken);
    registerToken();
}

void AppDelegate::setZunoClient(std::shared_ptr<ZunoClient> client) {
    zunoClient_ = std::move(client);
    registerToken();
}

void AppDelegate::registerToken() {
    if (!zunoClient_ || !pushToken_) return;
    // Client and token are parameters, not captures, so they live in the coroutine's frame after
    // the lambda itself is gone.
    auto run = [](std::shared_ptr<ZunoClient> client, std::string token) -> Task<void> {
        try {
            co_await client->registerDevice(std::move(token), 1);
        } catch (const std::exception&) {
            // A failed registration is tried again with the next client.
            logLine("[push] device registration failed");
        }
    };
    asio::co_spawn(mainExecutor(), run(zunoClient_, *pushToken_), asio::detached);
}

} // namespace zuno

#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"
#include "platform/push/PushService.hpp"

namespace zuno {

class ZunoClient;

// Asks for notification permission at launch and registers the push device token with the
// server. The token is kept, and registered again whenever a client is handed over, so a token
// that arrives before sign-in, or a re-wired session, still reaches the server.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    explicit AppDelegate(std::shared_ptr<PushService> push = PushService::local());

    // Returns true at once; the permission answer and the token arrive later.
    bool didFinishLaunching();
    void didRegisterForRemoteNotifications(const Bytes& deviceToken);

    // The session's current client (absent when signed out).
    void setZunoClient(std::shared_ptr<ZunoClient> client);
    const std::shared_ptr<ZunoClient>& zunoClient() const { return zunoClient_; }
    const std::optional<std::string>& pushToken() const { return pushToken_; }

    // Two lower-case hex digits per byte, no separator.
    static std::string hexToken(const Bytes& token);

private:
    void registerToken();

    std::shared_ptr<PushService> push_;
    std::shared_ptr<ZunoClient> zunoClient_;
    std::optional<std::string> pushToken_;
};

} // namespace zuno

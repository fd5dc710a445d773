#pragma once
#include <functional>
#include <memory>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Notification permission and the push device token. This machine has no platform push
// service: the local backing grants permission and hands out a token of its own, kept in the
// secret store so it stays the same across launches.
class PushService {
public:
    virtual ~PushService() = default;
    // Answers (on any thread) whether alerts, sounds and badges may be shown.
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
    // Asks for the device token; it arrives (on any thread) through `deliver`.
    virtual void registerForRemoteNotifications(std::function<void(const Bytes& token)> deliver) = 0;

    static std::shared_ptr<PushService> local();
};

} // namespace zuno

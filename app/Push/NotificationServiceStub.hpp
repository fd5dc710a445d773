#pragma once
#include <string>

#include "platform/foundation/Date.hpp"

namespace zuno {

struct PushStubRequest {
    std::string previewToken;
    std::string encryptedPreview; // carried, never read or decrypted here
    Date receivedAt;
    bool operator==(const PushStubRequest&) const = default;
};

struct NotificationContent {
    std::string title;
    std::string body;
    double generatedInMilliseconds = 0;
    bool operator==(const NotificationContent&) const = default;
};

// The alert for an incoming push: fixed texts, nothing decrypted.
struct NotificationServiceStub {
    NotificationServiceStub() = delete;
    static NotificationContent render(const PushStubRequest& request, Date now);
};

} // namespace zuno

/*
 * Chooses the fixed alert text of a push by its age and by whether it has a preview token, and
 * reports how long that took.
 */
#include "app/Push/NotificationServiceStub.hpp"

#include <algorithm>
#include <chrono>

namespace zuno {

NotificationContent NotificationServiceStub::render(const PushStubRequest& request, Date now) {
    const auto start = std::chrono::steady_clock::now();
    const double age = now.timeIntervalSince(request.receivedAt);
    // An age of exactly 5 seconds still gets the first text, as does a negative age, when
    // `receivedAt` lies after `now`.
    const char* text = age <= 5 ? "收到一条加密消息" : "收到一条新消息";
    NotificationContent content;
    content.title = "Zunora";
    // An empty token overrides the choice by age.
    content.body = request.previewToken.empty() ? "打开应用查看" : text;
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    content.generatedInMilliseconds = std::max(0.0, elapsed);
    return content;
}

} // namespace zuno

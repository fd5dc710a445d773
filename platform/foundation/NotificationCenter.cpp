/*
 * Registration and removal edit a map under the mutex, while posting copies the matching callbacks
 * and runs them after unlocking.
 */
#include "platform/foundation/NotificationCenter.hpp"

namespace zuno {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Observer observer) {
    std::lock_guard lock(mutex_);
    auto token = next_++;
    observers_.emplace(token, Entry{name, std::move(observer)});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

void NotificationCenter::post(const std::string& name, nlohmann::json userInfo) {
    // Calling copies without the lock lets an observer add, remove or post in turn. One removed
    // during delivery may still be called in this round.
    std::vector<Observer> targets;
    {
        std::lock_guard lock(mutex_);
        for (auto& [token, entry] : observers_)
            if (entry.name == name) targets.push_back(entry.observer);
    }
    Notification n{name, std::move(userInfo)};
    for (auto& o : targets) o(n);
}

} // namespace zuno

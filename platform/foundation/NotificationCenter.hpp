/*
 * Lets code broadcast by name to callbacks it does not know. NotificationCenter hands out a token
 * per registration and needs it back to remove the callback; NotificationObservation ties the two
 * together, registering on construction and removing on destruction. It keeps a plain pointer, so
 * the center must outlive it.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zuno {

// Named notifications with a JSON user-info, delivered synchronously on the posting thread.
// Observers that touch main-thread state post onto the main executor themselves.
struct Notification {
    std::string name;
    nlohmann::json userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    Token addObserver(const std::string& name, Observer observer);
    void removeObserver(Token token);
    void post(const std::string& name, nlohmann::json userInfo = nlohmann::json::object());

private:
    struct Entry {
        std::string name;
        Observer observer;
    };
    // Guards observers_ and next_.
    std::mutex mutex_;
    // Keyed by rising tokens, so delivery follows the order of registration.
    std::map<Token, Entry> observers_;
    Token next_ = 1;
};

// Removes its observer when it goes away.
class NotificationObservation {
public:
    NotificationObservation() = default;
    NotificationObservation(NotificationCenter& center, const std::string& name, NotificationCenter::Observer o)
        : center_(&center), token_(center.addObserver(name, std::move(o))) {}
    // center_ is already null from its initializer, so the reset() inside the assignment finds
    // nothing to remove.
    NotificationObservation(NotificationObservation&& other) noexcept { *this = std::move(other); }
    NotificationObservation& operator=(NotificationObservation&& other) noexcept {
        reset();
        center_ = other.center_;
        token_ = other.token_;
        // Empties the source, so its destructor does not remove the observer now held here.
        other.center_ = nullptr;
        return *this;
    }
    ~NotificationObservation() { reset(); }
    void reset() {
        if (center_) center_->removeObserver(token_);
        center_ = nullptr;
    }

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

} // namespace zuno

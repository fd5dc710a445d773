/*
 * Collects platform log lines in a vector by installing a sink on construction, so a test can
 * search them while logging goes on; one mutex guards the writing and the reading side.
 * Destruction sets the sink to null instead of bringing back an earlier one, so captures do not
 * nest.
 */
#pragma once
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Log.hpp"

namespace zuno::test {

// Captures the platform log while alive.
class LogCapture {
public:
    LogCapture() {
        setLogSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { setLogSink(nullptr); }

    // Returns a copy, so the caller can walk it without holding the lock.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t countStartingWith(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(),
                                                       [&](const std::string& l) { return l.starts_with(prefix); }));
    }
    bool contains(const std::string& text) const {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace zuno::test

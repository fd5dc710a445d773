/*
 * Holds the preferences in memory as one JSON object, read from the file once at construction and
 * written back whole after a change. mutex_ guards the object and is held during the write too, so
 * the file follows the order of the changes. The typed readers go through value, which hands out a
 * copy, and convert it after the lock is released.
 */
#include "platform/foundation/UserDefaults.hpp"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) { load(); }

UserDefaults& UserDefaults::standard() {
    // One per data root, so a root set later (each test has its own) never reads or writes the
    // preferences of the one before. They are kept for the process: callers may hold one.
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::unique_ptr<UserDefaults>> byRoot;
    const auto root = paths::dataRoot();
    std::lock_guard lock(mutex);
    auto& defaults = byRoot[root];
    // Built under the lock, so threads asking for a new root at the same time get the same object.
    if (!defaults) defaults = std::make_unique<UserDefaults>(root / "user-defaults.json");
    return *defaults;
}

void UserDefaults::load() {
    std::ifstream in(file_);
    // With no file yet, the object stays empty and nothing is logged.
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    // `false` turns parse exceptions off: bad text gives a discarded value, which is not an
    // object, just as an array is not.
    auto parsed = nlohmann::json::parse(ss.str(), nullptr, false);
    if (parsed.is_object()) {
        values_ = std::move(parsed);
    } else {
        logLine("[defaults] unreadable preferences file ignored");
    }
}

void UserDefaults::save() const { paths::writeFileAtomically(file_, values_.dump()); }

std::optional<nlohmann::json> UserDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

bool UserDefaults::boolean(const std::string& key) const {
    auto v = value(key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    // A stored 1 reads as true and 0 as false; text such as "true" reads as false.
    if (v->is_number()) return v->get<double>() != 0;
    return false;
}

double UserDefaults::number(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->is_number()) return 0;
    return v->get<double>();
}

void UserDefaults::set(const std::string& key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    save();
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Removing an absent key writes nothing.
    if (values_.erase(key) > 0) save();
}

} // namespace zuno

#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zuno {

// Small preferences kept as one JSON object in a file of the data root, replaced atomically.
// Never holds secrets: those go to the keychain.
class UserDefaults {
public:
    explicit UserDefaults(std::filesystem::path file);
    // "user-defaults.json" in the data root.
    static UserDefaults& standard();

    std::optional<nlohmann::json> value(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    bool boolean(const std::string& key) const;
    double number(const std::string& key) const;

    void set(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);

private:
    void load();
    void save() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
};

} // namespace zuno

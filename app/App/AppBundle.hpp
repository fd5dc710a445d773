#pragma once
#include <map>
#include <optional>
#include <string>

namespace zuno {

// The application bundle's information dictionary: build settings compiled into the program.
struct AppBundle {
    std::map<std::string, std::string> info;

    std::optional<std::string> string(const std::string& key) const {
        auto it = info.find(key);
        if (it == info.end()) return std::nullopt;
        return it->second;
    }

    // The program's own bundle: its version, and "ZunoApiBaseURL" when the build sets one.
    static const AppBundle& main();
};

} // namespace zuno

#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zuno {

enum class Platform { iOS, macOS, android, windows };

// Exact, case-sensitive match of "iOS", "macOS", "android", "windows".
std::optional<Platform> platformFromRawValue(std::string_view raw);
std::string_view rawValue(Platform platform);

// The device that logs in. Only deviceName travels (the Apple login's full-name field).
struct DeviceContext {
    std::string deviceID;
    std::string deviceName;
    Platform platform = Platform::iOS;
    std::string appVersion;

    bool operator==(const DeviceContext&) const = default;
};

void to_json(nlohmann::json& j, Platform p);
void from_json(const nlohmann::json& j, Platform& p);
void to_json(nlohmann::json& j, const DeviceContext& d);
void from_json(const nlohmann::json& j, DeviceContext& d);

} // namespace zuno

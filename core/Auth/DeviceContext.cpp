/*
 * Converts platforms to their text names and back, and device contexts to and from JSON. One name
 * table serves both directions, so each name written is also a name accepted. Reading is strict: a
 * missing key, a wrong type or an unknown platform throws std::invalid_argument, while extra keys
 * are ignored.
 */
#include "core/Auth/DeviceContext.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace zuno {

namespace {
// A new enumerator needs a row here; without one it would be written as "iOS" and read back as
// iOS.
constexpr std::pair<Platform, std::string_view> platformNames[] = {
    {Platform::iOS, "iOS"}, {Platform::macOS, "macOS"}, {Platform::android, "android"}, {Platform::windows, "windows"}};
}

std::optional<Platform> platformFromRawValue(std::string_view raw) {
    for (auto [p, name] : platformNames)
        if (name == raw) return p;
    return std::nullopt;
}

std::string_view rawValue(Platform platform) {
    for (auto [p, name] : platformNames)
        if (p == platform) return name;
    return "iOS";
}

void to_json(nlohmann::json& j, Platform p) { j = std::string(rawValue(p)); }

void from_json(const nlohmann::json& j, Platform& p) {
    if (!j.is_string()) throw std::invalid_argument("Platform: not a string");
    auto v = platformFromRawValue(j.get<std::string>());
    if (!v) throw std::invalid_argument("Platform: unknown value");
    p = *v;
}

void to_json(nlohmann::json& j, const DeviceContext& d) {
    j = nlohmann::json{
        {"deviceID", d.deviceID}, {"deviceName", d.deviceName}, {"platform", d.platform}, {"appVersion", d.appVersion}};
}

void from_json(const nlohmann::json& j, DeviceContext& d) {
    if (!j.is_object()) throw std::invalid_argument("DeviceContext: not an object");
    auto text = [&](const char* key) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) throw std::invalid_argument(std::string("DeviceContext: bad ") + key);
        return it->get<std::string>();
    };
    auto it = j.find("platform");
    if (it == j.end()) throw std::invalid_argument("DeviceContext: missing platform");
    // The whole value is built before the assignment, so a throw from one field leaves d as it
    // was.
    d = DeviceContext{text("deviceID"), text("deviceName"), it->get<Platform>(), text("appVersion")};
}

} // namespace zuno

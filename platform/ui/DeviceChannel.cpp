#include "platform/ui/DeviceChannel.hpp"

#include <utility>

#include "platform/ui/RenderCell.hpp"

namespace zuno::ui {

DeviceRequestFailed::DeviceRequestFailed(std::string c, std::string m)
    : std::runtime_error("device request failed: " + c), code(std::move(c)), message(std::move(m)) {}

namespace {

std::shared_ptr<DeviceChannel>& currentChannel() {
    static std::shared_ptr<DeviceChannel> channel;
    return channel;
}

std::vector<std::pair<std::string, std::string>>& scripts() {
    static std::vector<std::pair<std::string, std::string>> all;
    return all;
}

} // namespace

std::shared_ptr<DeviceChannel> deviceChannel() { return currentChannel(); }
void setDeviceChannel(std::shared_ptr<DeviceChannel> channel) {
    currentChannel() = std::move(channel);
    // Pictures on screen are served anew by the page that is there now, or not at all.
    requestRedraw(nullptr);
}

void addPageScript(std::string name, std::string script) {
    for (auto& [n, s] : scripts())
        if (n == name) {
            s = std::move(script);
            return;
        }
    scripts().emplace_back(std::move(name), std::move(script));
}

std::string pageScripts() {
    std::string out;
    for (auto& [name, script] : scripts()) {
        // Each in its own scope; one that throws leaves the others working.
        out += "\n;(() => { try {\n";
        out += script;
        out += "\n} catch (e) { console.error('page script failed', e); } })();\n";
    }
    return out;
}

} // namespace zuno::ui

#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DeviceChannel.hpp"

namespace zuno::test {

// A browser page whose device handlers answer as each test scripts them; it records what the
// host asked of it.
class ScriptedDevicePage final : public ui::DeviceChannel {
public:
    using Handler = std::function<Task<ui::DeviceReply>(const ui::DeviceRequest&)>;
    std::map<std::string, Handler> handlers;
    std::vector<ui::DeviceRequest> asked;

    Task<ui::DeviceReply> request(ui::DeviceRequest request) override {
        asked.push_back(request);
        auto it = handlers.find(request.name);
        if (it == handlers.end()) throw ui::DeviceRequestFailed("unsupported");
        auto handler = it->second;
        co_return co_await handler(request);
    }
    ui::ServedMedia serveBytes(std::shared_ptr<const std::vector<std::uint8_t>>, std::string) override { return {}; }
    ui::ServedMedia serveFile(std::filesystem::path, std::string) override { return {}; }

    int count(const std::string& name) const {
        int n = 0;
        for (const auto& r : asked) n += r.name == name;
        return n;
    }
    const ui::DeviceRequest* last(const std::string& name) const {
        for (auto it = asked.rbegin(); it != asked.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }

    // A handler that answers at once.
    static Handler answers(nlohmann::json result = nlohmann::json::object(), std::optional<std::vector<std::uint8_t>> bytes = std::nullopt) {
        return [result, bytes](const ui::DeviceRequest&) -> Task<ui::DeviceReply> { co_return ui::DeviceReply{result, bytes}; };
    }
    // A handler that fails with the page's code.
    static Handler fails(std::string code) {
        return [code](const ui::DeviceRequest&) -> Task<ui::DeviceReply> {
            throw ui::DeviceRequestFailed(code);
            co_return ui::DeviceReply{};
        };
    }
};

} // namespace zuno::test

#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/MiniProgram/MiniProgramModels.hpp"
#include "app/WebView/WebEngine.hpp"

namespace zuno {

struct MiniBridgeRequest {
    std::int64_t randomID = 0;
    std::string api;
    nlohmann::json args = nlohmann::json::object(); // always an object

    bool operator==(const MiniBridgeRequest&) const = default;
};

// The one channel between a mini-program page and the host: well-formed page messages become
// requests for the callback; answers and events go back as calls of the page's receiver.
// The page is held weakly, so a closed page silently drops what comes after.
class MiniBridge {
public:
    static constexpr std::string_view handlerName = "zunoBridge";

    explicit MiniBridge(std::function<void(MiniBridgeRequest)> onRequest);

    void attach(std::weak_ptr<WebEngine> page);
    // A message the page posted under `name`; malformed ones are dropped without an answer.
    void didReceive(std::string_view name, const nlohmann::json& body);

    void sendResponse(std::int64_t randomID, bool ok, const std::optional<nlohmann::json>& result,
                      const std::optional<MiniBridgeError>& error);
    void sendEvent(const std::string& topic, const std::optional<nlohmann::json>& payload);

    static std::string serializeResponse(std::int64_t randomID, bool ok, const std::optional<nlohmann::json>& result,
                                         const std::optional<MiniBridgeError>& error);
    // Throws the JSON reader's error for text that is not a JSON object or array, and
    // MiniBridgeError INVALID_ARG "Invalid bridge request format" for the wrong shape.
    static MiniBridgeRequest deserializeRequest(std::string_view bytes);
    // The request a message body makes, or none when the bridge would drop it.
    static std::optional<MiniBridgeRequest> requestFrom(const nlohmann::json& body);

    // The page side: runs in the frame before the page's own scripts.
    static const std::string& bridgeInjectionScript();

private:
    std::function<void(MiniBridgeRequest)> onRequest_;
    std::weak_ptr<WebEngine> page_;
};

} // namespace zuno

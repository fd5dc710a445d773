/*
 * Translates between the JSON messages of a mini-program page and the host's request, answer and
 * event types. Inbound, a body is checked and turned into a request for the callback; outbound, an
 * answer or event becomes a script that calls the page's receiver. The page has to be attached
 * before anything is sent, since without a live page the script is dropped. The random_id ties an
 * answer to the request it belongs to.
 */
#include "app/MiniProgram/MiniBridge.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/MiniProgram/MiniFrameMessage.hpp"

namespace zuno {

using nlohmann::json;

namespace {

// JSON can carry no NaN or infinity; the writer would turn them into null silently.
bool allFinite(const json& v) {
    if (v.is_number_float()) return std::isfinite(v.get<double>());
    // Walks arrays and the values of objects, so a NaN at any depth is found.
    if (v.is_structured())
        for (const auto& item : v)
            if (!allFinite(item)) return false;
    return true;
}

std::optional<std::int64_t> integralID(const json& v) {
    // The library counts unsigned numbers as integers too, so they are excluded here and get their
    // own range check below.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // 9223372036854775808 fits the unsigned type but would turn negative in the signed one, so
        // it gives none.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    // A whole number written as a float is accepted: 7.0 becomes 7, while 7.5 gives none.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 2^63 is the first double past the range.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

} // namespace

MiniBridge::MiniBridge(std::function<void(MiniBridgeRequest)> onRequest) : onRequest_(std::move(onRequest)) {}

void MiniBridge::attach(std::weak_ptr<WebEngine> page) { page_ = std::move(page); }

// Both ways in, didReceive and deserializeRequest, rely on this check, so they accept the same
// shapes. random_id and api are required.
std::optional<MiniBridgeRequest> MiniBridge::requestFrom(const json& body) {
    if (!body.is_object()) return std::nullopt;
    const auto id = body.find("random_id");
    if (id == body.end()) return std::nullopt;
    const auto randomID = integralID(*id);
    if (!randomID) return std::nullopt;
    const auto api = body.find("api");
    if (api == body.end() || !api->is_string()) return std::nullopt;
    MiniBridgeRequest request{*randomID, api->get<std::string>(), json::object()};
    // args is optional: when it is missing, or is an array or text, the request keeps its empty
    // object.
    if (const auto args = body.find("args"); args != body.end() && args->is_object()) request.args = *args;
    return request;
}

void MiniBridge::didReceive(std::string_view name, const json& body) {
    if (name != handlerName) return;
    if (auto request = requestFrom(body); request && onRequest_) onRequest_(std::move(*request));
}

MiniBridgeRequest MiniBridge::deserializeRequest(std::string_view bytes) {
    json body = json::parse(bytes.begin(), bytes.end());
    // A bare 7 is valid JSON but stops here; an array passes and is then refused by requestFrom as
    // the wrong shape.
    if (!body.is_structured()) throw std::invalid_argument("JSON text must be an object or an array");
    auto request = requestFrom(body);
    if (!request) throw MiniBridgeError(MiniBridgeErrorCode::invalidArg, "Invalid bridge request format");
    return std::move(*request);
}

std::string MiniBridge::serializeResponse(std::int64_t randomID, bool ok, const std::optional<json>& result,
                                          const std::optional<MiniBridgeError>& error) {
    try {
        json answer = json::object(); // keys sorted at every level
        answer["type"] = "response";
        answer["random_id"] = randomID;
        answer["ok"] = ok;
        if (result) answer["result"] = *result;
        if (error) answer["error"] = json{{"code", rawValue(error->code)}, {"message", error->message}};
        // Thrown only to reach the catch below, where dump also ends up when a string is not valid
        // UTF-8.
        if (!allFinite(answer)) throw std::domain_error("not finite");
        return std::string(miniReceiverCall) + answer.dump() + ")";
    } catch (const std::exception&) {
        // Built from fixed text and the integer alone, so the content that failed cannot make it
        // fail again. The page still gets an answer under its random_id, with ok false whatever
        // the caller passed.
        return std::string(miniReceiverCall) + R"({"type":"response","random_id":)" + std::to_string(randomID) +
               R"(,"ok":false,"error":{"code":"BRIDGE_CRASHED","message":"serialization failed"}})" + ")";
    }
}

void MiniBridge::sendResponse(std::int64_t randomID, bool ok, const std::optional<json>& result,
                              const std::optional<MiniBridgeError>& error) {
    const std::string script = serializeResponse(randomID, ok, result, error);
    if (auto page = page_.lock()) page->evaluateJavaScript(script);
}

void MiniBridge::sendEvent(const std::string& topic, const std::optional<json>& payload) {
    std::string text;
    try {
        // The ordered type writes the keys as inserted: type, topic, then payload.
        nlohmann::ordered_json event{{"type", "event"}, {"topic", topic}};
        if (payload) {
            if (!allFinite(*payload)) return;
            event["payload"] = *payload;
        }
        text = event.dump();
    } catch (const std::exception&) {
        // No request waits for an event, so one that cannot be written is dropped without a
        // substitute, unlike an answer.
        return;
    }
    if (auto page = page_.lock()) page->evaluateJavaScript(std::string(miniReceiverCall) + text + ")");
}

// In the page, messages that arrive before setReceiver are lost, as nothing queues them. The
// listener takes only messages from the parent window whose zunoReceiver is a string, which is
// then parsed as JSON.
const std::string& MiniBridge::bridgeInjectionScript() {
    // The frame is sandboxed on an origin of its own: requests go up to the parent page, which
    // forwards them; answers come down as the receiver call's argument, never as code to run.
    static const std::string script = R"JS((function () {
  var receiver = null;
  window.__ZUNO_BRIDGE__ = {
    postMessage: function (msg) { window.parent.postMessage({ zunoBridge: msg }, '*'); },
    setReceiver: function (fn) { receiver = fn; }
  };
  window.__ZUNO_RECEIVER__ = function (msg) {
    if (receiver) receiver(typeof msg === 'string' ? JSON.parse(msg) : msg);
  };
  window.addEventListener('message', function (e) {
    if (e.source !== window.parent || !e.data || typeof e.data.zunoReceiver !== 'string') return;
    window.__ZUNO_RECEIVER__(e.data.zunoReceiver);
  });
})();)JS";
    return script;
}

} // namespace zuno

/*
 * Turns the page's reply text into a DeviceAnswer, or into nothing when a check fails.
 * parseBounded limits size and nesting first; decodeDeviceAnswer then walks the top-level fields
 * once and judges their combination afterwards. Malformed JSON shows up as a discarded value, not
 * as an exception.
 */
#include "platform/ui/wire/DeviceAnswer.hpp"

namespace zuno::ui {

namespace {

using json = nlohmann::json;

std::optional<json> parseBounded(std::string_view text, const DeviceAnswerLimits& limits) {
    if (text.empty() || text.size() > limits.maxBytes) return std::nullopt;
    bool tooDeep = false;
    // Returning false only drops the element while parsing goes on, so the result could be a valid
    // object with a piece missing; tooDeep remembers that and has it refused.
    json::parser_callback_t depthGuard = [&](int depth, json::parse_event_t, json&) {
        if (depth > limits.maxDepth) tooDeep = true;
        return !tooDeep;
    };
    json m = json::parse(text.begin(), text.end(), depthGuard, /*allow_exceptions=*/false);
    if (tooDeep || m.is_discarded() || !m.is_object()) return std::nullopt;
    return m;
}

} // namespace

bool isValidDeviceName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

bool looksLikeDeviceAnswer(std::string_view text) { return text.starts_with(R"({"t":"res")"); }

std::optional<DeviceAnswer> decodeDeviceAnswer(std::string_view text, const DeviceAnswerLimits& limits) {
    auto parsed = parseBounded(text, limits);
    if (!parsed) return std::nullopt;
    const json& m = *parsed;
    DeviceAnswer a;
    bool sawId = false, sawOk = false;
    // Fields come in the object's key order, "e" ahead of "ok", so these are only noted here and
    // judged once a.ok is known. They point into parsed and must not outlive it.
    const json* value = nullptr;
    const json* error = nullptr;
    const json* message = nullptr;
    for (auto it = m.begin(); it != m.end(); ++it) {
        const auto& k = it.key();
        const json& v = it.value();
        if (k == "t") {
            if (!v.is_string() || v.get_ref<const std::string&>() != "res") return std::nullopt;
        } else if (k == "id") {
            // -1 and 1.0 are refused here; 0 passes and is turned down after the loop.
            if (!v.is_number_unsigned()) return std::nullopt;
            a.id = v.get<std::uint64_t>();
            sawId = true;
        } else if (k == "ok") {
            if (!v.is_boolean()) return std::nullopt;
            a.ok = v.get<bool>();
            sawOk = true;
        } else if (k == "v") {
            value = &v;
        } else if (k == "e") {
            error = &v;
        } else if (k == "m") {
            message = &v;
        } else {
            return std::nullopt;
        }
    }
    if (!sawId || !sawOk || a.id == 0 || !m.contains("t")) return std::nullopt;
    if (a.ok) {
        if (error || message) return std::nullopt;
        if (value) a.value = *value;
        return a;
    }
    // A failure has to carry an error code and no "v", not even a null one.
    if (value || !error || !error->is_string()) return std::nullopt;
    a.error = error->get<std::string>();
    if (!isValidDeviceName(a.error)) return std::nullopt;
    if (message) {
        if (!message->is_string()) return std::nullopt;
        a.message = message->get<std::string>();
        if (a.message.size() > limits.maxMessageBytes) return std::nullopt;
    }
    return a;
}

} // namespace zuno::ui

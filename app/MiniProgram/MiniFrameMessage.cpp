#include "app/MiniProgram/MiniFrameMessage.hpp"

namespace zuno {

namespace {

constexpr std::string_view receiverCall = "window.__ZUNO_RECEIVER__(";
// Deeper nesting than any request needs is refused before the parser builds it.
constexpr std::size_t maxDepth = 32;

bool shallowEnough(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

} // namespace

std::optional<nlohmann::json> decodeMiniFrameMessage(std::string_view text, std::size_t maxBytes) {
    if (text.size() > maxBytes || !shallowEnough(text)) return std::nullopt;
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object() || message.size() != 1) return std::nullopt;
    auto body = message.find("zunoBridge");
    if (body == message.end() || !body->is_object()) return std::nullopt;
    return std::move(*body);
}

std::optional<std::string> miniReceiverPayload(std::string_view script) {
    if (!script.starts_with(receiverCall) || !script.ends_with(")")) return std::nullopt;
    return std::string(script.substr(receiverCall.size(), script.size() - receiverCall.size() - 1));
}

} // namespace zuno

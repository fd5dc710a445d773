/*
 * Decodes text from a program's frame and unwraps the bridge's answers, returning none instead of
 * throwing on malformed input.
 */
#include "app/MiniProgram/MiniFrameMessage.hpp"

namespace zuno {

namespace {

// Deeper nesting than any request needs is refused before the parser builds it.
constexpr std::size_t maxDepth = 32;

// Counts open brackets outside strings: {"a":"[["} has depth 1, and a 33rd open level is refused.
bool shallowEnough(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so \" does not end the string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            // A stray closer at depth 0 is left to the parser; the unsigned count must not wrap.
            --depth;
        }
    }
    return true;
}

// The value of an object that has exactly the one member `key`.
std::optional<nlohmann::json> soleMember(std::string_view text, std::size_t maxBytes, const char* key) {
    if (text.size() > maxBytes || !shallowEnough(text)) return std::nullopt;
    // With exceptions off, bad JSON gives a discarded value.
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object() || message.size() != 1) return std::nullopt;
    auto value = message.find(key);
    if (value == message.end()) return std::nullopt;
    return std::move(*value);
}

} // namespace

std::optional<nlohmann::json> decodeMiniFrameMessage(std::string_view text, std::size_t maxBytes) {
    auto body = soleMember(text, maxBytes, "zunoBridge");
    if (!body || !body->is_object()) return std::nullopt;
    return body;
}

std::optional<std::string> decodeMiniFrameNavigation(std::string_view text, std::size_t maxBytes) {
    auto address = soleMember(text, maxBytes, "zunoNavigate");
    if (!address || !address->is_string()) return std::nullopt;
    return address->get<std::string>();
}

std::optional<std::string> miniReceiverPayload(std::string_view script) {
    if (!script.starts_with(miniReceiverCall) || !script.ends_with(")")) return std::nullopt;
    // The prefix ends in "(", so it cannot share the final ")": the shortest match has 26
    // characters, and 26 - 25 - 1 gives an empty payload.
    return std::string(script.substr(miniReceiverCall.size(), script.size() - miniReceiverCall.size() - 1));
}

} // namespace zuno

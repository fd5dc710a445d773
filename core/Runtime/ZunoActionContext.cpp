/*
 * Turns the fields that are set into a map from name to text, which std::map keeps sorted by key.
 */
#include "core/Runtime/ZunoActionContext.hpp"

namespace zuno {

std::map<std::string, std::string> ZunoActionContext::logFields() const {
    std::map<std::string, std::string> out;
    auto text = [&](const char* key, const std::string& v) {
        if (!v.empty()) out.emplace(key, v);
    };
    // The generic parameter keeps each field's own type, so a large unsigned position is not
    // printed as negative.
    auto number = [&](const char* key, auto v) {
        if (v != 0) out.emplace(key, std::to_string(v));
    };
    text("route", route);
    text("action", action);
    number("conversationID", conversationID);
    number("messageID", messageID);
    number("mediaFileID", mediaFileID);
    number("momentID", momentID);
    text("clientRequestID", clientRequestID);
    number("domainID", domainID);
    number("streamID", streamID);
    number("position", position);
    return out;
}

} // namespace zuno

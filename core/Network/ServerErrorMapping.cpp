/*
 * Turns a reply's status and body into a ZunoError. The status decides first for 200 and 401;
 * after that, text found in the body wins, and only a reply without any gets a kind made from its
 * status and the action label. Body text is looked for as a JSON detail first and as plain text
 * second.
 */
#include "core/Network/ServerErrorMapping.hpp"

#include <nlohmann/json.hpp>

#include "platform/foundation/Utf8.hpp"

namespace zuno {

namespace {

std::string trimmed(std::string_view s) {
    // White space and line breaks, including the Unicode ones a gateway may send.
    static const std::string_view spaces[] = {" ", "\t", "\n", "\r", "\v", "\f", "\xC2\x85", "\xC2\xA0",
                                               "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE3\x80\x80"};
    // Passes repeat until one strips nothing, since the list is tried in order: in "\t x" the
    // first pass removes the tab, and only the second removes the space.
    bool changed = true;
    while (changed && !s.empty()) {
        changed = false;
        for (auto sp : spaces) {
            if (s.starts_with(sp)) { s.remove_prefix(sp.size()); changed = true; }
            if (s.ends_with(sp)) { s.remove_suffix(sp.size()); changed = true; }
        }
    }
    return std::string(s);
}

// The JSON detail, or none when the body is not an object whose three keys are strings or null.
std::optional<std::string> detailKind(const Bytes& data) {
    // The last argument turns off exceptions, so a body that is not JSON comes back as a discarded
    // value.
    auto json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    static const char* keys[] = {"kind", "error", "message"};
    // All three keys are checked before one is used: {"kind":"x","error":5} gives none.
    for (auto key : keys) {
        auto it = json.find(key);
        if (it != json.end() && !it->is_null() && !it->is_string()) return std::nullopt;
    }
    // The first key with text left after trimming wins, so {"kind":" ","error":"busy"} gives
    // "busy".
    for (auto key : keys) {
        auto it = json.find(key);
        if (it == json.end() || it->is_null()) continue;
        auto text = trimmed(it->get_ref<const std::string&>());
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> gatewayErrorKind(const ResponseEnvelope& response) {
    if (response.data.empty()) return std::nullopt;
    if (auto kind = detailKind(response.data)) return kind;
    // A JSON body without a usable detail also ends up here, so "{}" becomes the kind itself.
    auto text = trimmed(decodeUtf8Lenient(response.data));
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<ZunoError> mapServerError(const ResponseEnvelope& response, std::string_view action) {
    const auto s = response.status;
    if (s == 200) return std::nullopt;
    // Comes before the body is read, so no gateway text can turn a 401 into a server error.
    if (s == 401) return ZunoError::auth(AuthError::tokenInvalid());
    if (auto kind = gatewayErrorKind(response)) return ZunoError::server(s, *kind);
    const std::string a(action);
    std::string kind;
    if (s == 400) {
        kind = a.empty() ? "badRequest" : a + ".badRequest";
    } else if (s == 403) {
        kind = a + ".notSender";
    } else if (s == 404) {
        kind = ServerErrorKind::messageNotFound;
    } else if (s == 409) {
        // A conflict on "recall" or "edit" means too late; another label such as "pin" gives
        // "pin.staleData".
        if (a == "recall" || a == "edit") kind = a + ".tooLate";
        else kind = a.empty() ? "staleData" : a + ".staleData";
    } else if (s == 413) {
        kind = ServerErrorKind::payloadTooLarge;
    } else if (s < 500) {
        // Takes what is left below 500, which includes odd values such as 0 or 201, because only
        // 200 returned as success.
        kind = a.empty() ? ServerErrorKind::unknown : a + ".unknown";
    } else {
        kind = a.empty() ? ServerErrorKind::unknown : a + ".internal";
    }
    return ZunoError::server(s, kind);
}

void checkServerStatus(const ResponseEnvelope& response, std::string_view action) {
    if (auto error = mapServerError(response, action)) throw *error;
}

} // namespace zuno

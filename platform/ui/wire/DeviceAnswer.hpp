#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zuno::ui {

// The page's answer to a device request: {"t":"res","id":N,"ok":true,"v":<any>} or
// {"t":"res","id":N,"ok":false,"e":"<code>","m":"<detail>"}.
struct DeviceAnswer {
    std::uint64_t id = 0;
    bool ok = false;
    nlohmann::json value;  // ok: the handler's result (null when it gave none)
    std::string error;     // not ok: a short code ("denied", "unsupported", ...)
    std::string message;   // not ok: what the browser said, for the log
};

struct DeviceAnswerLimits {
    std::size_t maxBytes = 64 * 1024;
    int maxDepth = 16;
    std::size_t maxMessageBytes = 300;
};

// Whether a page message is an answer rather than an event: the page always writes "t" first.
bool looksLikeDeviceAnswer(std::string_view text);

// Decodes one answer; anything else (unknown fields, wrong types, a code outside
// [A-Za-z0-9._-]{1,64}, too deep or too big) gives no value.
std::optional<DeviceAnswer> decodeDeviceAnswer(std::string_view text, const DeviceAnswerLimits& limits = {});

// Request and error names the page and the host agree on: 1 to 64 of [A-Za-z0-9._-].
bool isValidDeviceName(std::string_view name);

} // namespace zuno::ui

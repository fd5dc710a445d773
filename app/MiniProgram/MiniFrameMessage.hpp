#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zuno {

// What the app page forwards from a program's frame: the JSON text of one posted message. Only
// an object of the form {"zunoBridge": {...}} of at most `maxBytes` carries a page request; its
// inner object is returned for the bridge. Anything else is none.
std::optional<nlohmann::json> decodeMiniFrameMessage(std::string_view text, std::size_t maxBytes = 16 * 1024);

// A navigation the frame's page asks the host for: {"zunoNavigate": "<address>"} of at most
// `maxBytes`, the address being text; anything else is none.
std::optional<std::string> decodeMiniFrameNavigation(std::string_view text, std::size_t maxBytes = 16 * 1024);

// How the bridge's answers reach a program's page: this call around the answer's JSON, closed by ")".
inline constexpr std::string_view miniReceiverCall = "window.__ZUNO_RECEIVER__(";

// The answer text inside the bridge's receiver call, which goes down to the frame as data, never
// as code; none for any other script.
std::optional<std::string> miniReceiverPayload(std::string_view script);

} // namespace zuno

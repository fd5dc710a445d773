#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zuno {

// What the scan screen does with a scanned text: the status line it shows, its own error text
// (none for a friend code) and whether the store looks the user up.
struct ScannedCodeRoute {
    std::string scannerState;
    std::optional<std::string> localError;
    bool looksUpFriend = false;
    bool operator==(const ScannedCodeRoute&) const = default;
};

// Sorts a text by its prefix, exactly and case-sensitively, as delivered (not trimmed).
ScannedCodeRoute scannedCodeRoute(std::string_view text);

// The scan screen's memory of the last text it handled: a text equal to it is ignored.
struct ScannedCodeRouter {
    std::string payload;
    // The route of a new text (remembered from now on), or none for the text just handled.
    std::optional<ScannedCodeRoute> route(std::string_view text);
};

} // namespace zuno

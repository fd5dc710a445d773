#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuno {

// An address split into its components, as the platform's address parser sees it. Any URI
// reference parses (relative ones too); text with characters an address cannot hold does not.
struct URL {
    std::string scheme;                  // empty when the text has none
    std::optional<std::string> userInfo; // "user" or "user:password", percent-encoded
    std::optional<std::string> host;     // present when the text has an authority
    std::optional<std::string> port;
    std::string path;                    // percent-encoded
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    static std::optional<URL> parse(std::string_view text);
    // The address text of the components.
    std::string string() const;
    // The path's segments, decoded, without the leading root.
    std::vector<std::string> pathSegments() const;
    // `text` as a path: every character a path cannot hold unescaped ("%", "?", "#", blanks,
    // non-ASCII, ...) percent-encoded; "/" separators stay.
    static std::string percentEncodedPath(std::string_view text);
    // Appends the segments with exactly one separator between the path and the first of them.
    URL appendingPathComponents(const std::vector<std::string>& segments) const;

    bool operator==(const URL&) const = default;
};

} // namespace zuno

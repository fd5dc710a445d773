#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

struct MiniSchemeResolvedFile {
    Bytes data;
    std::string mimeType;

    bool operator==(const MiniSchemeResolvedFile&) const = default;
};

// A refused request: nothing readable inside the root answers that path.
struct MiniSchemeFailure {
    static constexpr const char* domain = "MiniSchemeHandler";
    int code = 404;
    std::string message;

    bool operator==(const MiniSchemeFailure&) const = default;
};

// Serves one unpacked package from its directory, never from the network. Every request path is
// resolved below the root; anything that lands outside it (dots, encoded dots, a sibling whose
// name starts like the root, a link pointing out) is refused like a missing file.
class MiniSchemeHandler {
public:
    explicit MiniSchemeHandler(const std::filesystem::path& sandboxRoot);

    // `path` is already decoded; a leading "/" is dropped.
    std::optional<MiniSchemeResolvedFile> resolveFile(std::string_view path) const;

    // One request of the page: `encodedPath` is the address's path as sent (percent escapes
    // still in it). The failure names the decoded request path, not the file it would hit.
    std::variant<MiniSchemeResolvedFile, MiniSchemeFailure> start(std::string_view encodedPath) const;

    const std::filesystem::path& sandboxRoot() const { return sandboxRoot_; }

    static std::string mimeType(const std::filesystem::path& file);
    // Percent escapes decoded; none when an escape is malformed or decodes to a NUL byte.
    static std::optional<std::string> decodedPath(std::string_view encodedPath);

private:
    std::filesystem::path sandboxRoot_;
};

} // namespace zuno

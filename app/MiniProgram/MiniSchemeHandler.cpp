/*
 * Turns a request path into file bytes with a MIME type, or into a 404 failure. start decodes the
 * percent escapes before resolveFile checks the path, so encoded dots are judged as dots.
 * resolveFile confines the path twice: as normalized text, then again after links are followed.
 */
#include "app/MiniProgram/MiniSchemeHandler.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/foundation/FormEncoding.hpp"

namespace zuno {

namespace fs = std::filesystem;

namespace {

// The root's own text with exactly one trailing separator, so "/pkg" never admits "/pkg2".
std::string withSeparator(const fs::path& p) {
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s != "/") s.push_back('/');
    return s;
}

// Compares plain text, so both paths must already be normalized. The root itself is refused
// because the candidate has to be longer.
bool strictlyBelow(const fs::path& candidate, const std::string& rootWithSeparator) {
    const std::string c = candidate.string();
    return c.size() > rootWithSeparator.size() && c.compare(0, rootWithSeparator.size(), rootWithSeparator) == 0;
}

} // namespace

// Normalized here because resolveFile compares it with normalized candidates: "/a/./pkg/" would
// not be a prefix of "/a/pkg/x".
MiniSchemeHandler::MiniSchemeHandler(const fs::path& sandboxRoot) : sandboxRoot_(sandboxRoot.lexically_normal()) {}

std::string MiniSchemeHandler::mimeType(const fs::path& file) {
    std::string ext = file.extension().string();
    // extension() keeps the dot, so ".HTML" becomes "HTML" here and "html" below.
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    struct Entry {
        const char* ext;
        const char* mime;
    };
    static constexpr Entry table[] = {
        {"html", "text/html"},       {"htm", "text/html"},        {"css", "text/css"},
        {"js", "application/javascript"}, {"mjs", "application/javascript"}, {"json", "application/json"},
        {"png", "image/png"},        {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},        {"svg", "image/svg+xml"},    {"woff2", "font/woff2"},
        {"woff", "font/woff"},       {"webp", "image/webp"},
    };
    for (const auto& e : table)
        if (ext == e.ext) return e.mime;
    return "application/octet-stream";
}

std::optional<std::string> MiniSchemeHandler::decodedPath(std::string_view encodedPath) {
    auto decoded = form::percentDecode(encodedPath);
    // System calls end a path at the first NUL, so the file opened would differ from the text that
    // was checked.
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return decoded;
}

std::optional<MiniSchemeResolvedFile> MiniSchemeHandler::resolveFile(std::string_view path) const {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    if (path.starts_with('/')) path.remove_prefix(1);
    const std::string root = withSeparator(sandboxRoot_);
    // Appended as text: an absolute-looking rest ("//etc") stays a component below the root.
    const fs::path candidate = fs::path(root + std::string(path)).lexically_normal();
    // With root "/pkg/", the path "a/../../etc" normalizes to "/etc" and stops here, as does an
    // empty path, which gives the root itself.
    if (!strictlyBelow(candidate, root)) return std::nullopt;

    std::error_code ec;
    const auto status = fs::symlink_status(candidate, ec);
    if (ec || !fs::exists(status)) return std::nullopt;
    // A link inside the package must not lead the read out of it.
    const fs::path realRoot = fs::canonical(sandboxRoot_, ec);
    if (ec) return std::nullopt;
    // Compared with the canonical root, since a link above the package would otherwise make its
    // files look outside. A dangling link passes the existence check but fails here.
    const fs::path realFile = fs::canonical(candidate, ec);
    if (ec || !strictlyBelow(realFile, withSeparator(realRoot)) || !fs::is_regular_file(realFile, ec)) return std::nullopt;

    std::ifstream in(realFile, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    // The type follows the requested name, not the name of a link's target.
    return MiniSchemeResolvedFile{std::move(data), mimeType(candidate)};
}

std::variant<MiniSchemeResolvedFile, MiniSchemeFailure> MiniSchemeHandler::start(std::string_view encodedPath) const {
    const auto decoded = decodedPath(encodedPath);
    if (decoded)
        if (auto file = resolveFile(*decoded)) return std::move(*file);
    return MiniSchemeFailure{404, "File not found: " + (decoded ? *decoded : std::string(encodedPath))};
}

} // namespace zuno

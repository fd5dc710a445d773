/*
 * Turns a name supplied by the page into one file name of at most 120 bytes. The path part goes
 * first, then the rest is decoded, control bytes and colons are replaced, and dots and spaces are
 * trimmed at both ends. Only then is the name split at its last dot, so the length limit is taken
 * from the stem and the extension survives whole.
 */
#include "platform/web/PickedFileName.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/foundation/Utf8.hpp"

namespace zuno::web {

namespace {

std::string_view extensionFor(std::string_view mime) {
    static constexpr std::pair<std::string_view, std::string_view> table[] = {
        {"image/jpeg", "jpg"},       {"image/png", "png"},   {"image/gif", "gif"},        {"image/webp", "webp"},
        {"image/heic", "heic"},      {"image/heif", "heif"}, {"video/mp4", "mp4"},        {"video/quicktime", "mov"},
        {"video/webm", "webm"},      {"audio/mp4", "m4a"},   {"audio/mpeg", "mp3"},       {"application/pdf", "pdf"},
        {"text/plain", "txt"},       {"application/zip", "zip"},
    };
    for (auto [m, ext] : table)
        if (m == mime) return ext;
    return {};
}

bool isSafeExtension(std::string_view ext) {
    return !ext.empty() && ext.size() <= 8 &&
           std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalnum(c) && c < 0x80; });
}

// Cuts `s` to at most `max` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(std::string s, std::size_t max) {
    if (s.size() <= max) return s;
    // s[end] is the first byte to be dropped. While it is a continuation byte the cut moves back:
    // with max 120 and a three-byte character at 118 to 120, 118 bytes remain.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
    return s;
}

} // namespace

std::string safeFileName(std::string_view pageName, std::string_view mimeType) {
    // Only the last component of whatever path-like text came in.
    if (auto slash = pageName.find_last_of("/\\"); slash != std::string_view::npos) pageName.remove_prefix(slash + 1);
    std::string name = decodeUtf8Lenient(pageName);
    std::string clean;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == ':') clean += '_';
        else clean += static_cast<char>(c);
    }
    while (!clean.empty() && (clean.front() == '.' || clean.front() == ' ')) clean.erase(clean.begin());
    while (!clean.empty() && (clean.back() == ' ' || clean.back() == '.')) clean.pop_back();

    auto dot = clean.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : clean.substr(dot + 1);
    std::string stem = dot == std::string::npos ? clean : clean.substr(0, dot);
    // "report.final version" sent as application/pdf becomes "report.final version.pdf", since a
    // space rules the part out as an extension.
    if (!isSafeExtension(ext)) {
        // A trailing part that is no extension stays in the name; the type may give one.
        stem = clean;
        ext = std::string(extensionFor(mimeType));
    }
    if (stem.empty()) stem = "file";
    // An extension has at most 8 bytes here, so room is at least 111 and the subtraction cannot
    // wrap; "jpg" leaves 116.
    const std::size_t room = 120 - (ext.empty() ? 0 : ext.size() + 1);
    stem = cutUtf8(std::move(stem), room);
    return ext.empty() ? stem : stem + "." + ext;
}

} // namespace zuno::web

/*
 * Turns the files chosen in the photo picker into tray items and loads their contents.
 * placeholders() gives items straight from the file names without opening a file, while readFile()
 * and copyMovie() do the slower work and report failure as an empty optional. Kind and MIME type
 * rest on the extension alone, never on the contents.
 */
#include "app/Conversation/LocalFlows/PickedItemImport.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/Conversation/ChatMessage.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno::pickedItems {

namespace {

std::string lowerExtension(const std::filesystem::path& file) {
    auto ext = file.extension().string();
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes. "CLIP.MOV" gives ".mov"; a name without an
    // extension gives an empty text.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

bool isMovie(const std::filesystem::path& file) {
    const auto ext = lowerExtension(file);
    return ext == ".mp4" || ext == ".mov" || ext == ".m4v" || ext == ".webm" || ext == ".mkv" || ext == ".avi" || ext == ".3gp";
}

std::string imageMimeType(const std::filesystem::path& file) {
    const auto ext = lowerExtension(file);
    if (ext == ".png") return "image/png";
    if (ext == ".gif") return "image/gif";
    if (ext == ".webp") return "image/webp";
    if (ext == ".heic") return "image/heic";
    return "image/jpeg";
}

std::optional<Bytes> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // gives an engaged optional with no bytes, which differs from a failed read.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<std::filesystem::path> copyMovie(const std::filesystem::path& file) {
    auto bytes = readFile(file);
    if (!bytes) return std::nullopt;
    try {
        // Private to this user: a fixed name in the shared temporary folder could be taken over.
        const auto copy = paths::makeTempDirectory() / (newClientRequestID() + ".mp4");
        paths::writeFileAtomically(copy, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        return copy;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<PickedChatMedia> placeholders(const std::vector<std::string>& files) {
    std::vector<PickedChatMedia> out;
    out.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const bool video = isMovie(files[i]);
        // Photos and videos share one numbering: "a.mov", "b.png" give "picked-1" titled "视频 1"
        // and "picked-2" titled "图片 2". The ids restart with every call, so they are unique within
        // one result only.
        const auto n = std::to_string(i + 1);
        out.push_back(PickedChatMedia{.id = "picked-" + n,
                                      .title = (video ? "视频 " : "图片 ") + n,
                                      .subtitle = video ? "系统相册 \u00B7 视频" : "系统相册 \u00B7 图片",
                                      .kind = video ? PickedChatMediaKind::video : PickedChatMediaKind::photo,
                                      .mimeHint = "image/jpeg"});
    }
    return out;
}

} // namespace zuno::pickedItems

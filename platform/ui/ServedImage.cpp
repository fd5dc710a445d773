/*
 * Gives picture bytes and files an address on the device channel, one per shared buffer or path
 * for as long as a caller holds the image. A request first looks for a live entry served by the
 * current channel; failing that, it checks the leading bytes, serves the content and registers the
 * new image. The registry holds weak pointers, so callers own the images, and an image takes its
 * own entry out when it is destroyed.
 */
#include "platform/ui/ServedImage.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>

namespace zuno::ui {

namespace {

// The live addresses by what they serve. Entries go when their image does.
struct Registry {
    std::unordered_map<const void*, std::weak_ptr<const ServedImage>> byBytes;
    std::map<std::string, std::weak_ptr<const ServedImage>, std::less<>> byPath;
    static inline bool gone = false;  // images held by statics may outlive it
    ~Registry() { gone = true; }
};
Registry& registry() {
    static Registry r;
    return r;
}

bool startsWith(std::span<const std::uint8_t> head, std::size_t at, std::string_view magic) {
    return head.size() >= at + magic.size() && std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

} // namespace

std::string_view pictureContentType(std::span<const std::uint8_t> head) {
    if (startsWith(head, 0, "\xFF\xD8\xFF")) return "image/jpeg";
    if (startsWith(head, 0, "\x89PNG\r\n\x1A\n")) return "image/png";
    if (startsWith(head, 0, "GIF87a") || startsWith(head, 0, "GIF89a")) return "image/gif";
    // RIFF also heads other kinds of file, so bytes 8 to 11 must name WebP as well; the size in
    // bytes 4 to 7 is skipped.
    if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP")) return "image/webp";
    return {};
}

ServedImage::~ServedImage() {
    // Tested before registry() is called, which would otherwise return a destroyed object during
    // static teardown.
    if (Registry::gone) return;
    auto& r = registry();
    // Only this image's entry: a new one for the same key may have taken its place already.
    if (key_.bytes) {
        auto it = r.byBytes.find(key_.bytes.get());
        if (it != r.byBytes.end() && it->second.expired()) r.byBytes.erase(it);
    } else {
        auto it = r.byPath.find(key_.path);
        if (it != r.byPath.end() && it->second.expired()) r.byPath.erase(it);
    }
}

std::shared_ptr<const ServedImage> ServedImage::find(const Key& key, const std::shared_ptr<DeviceChannel>& channel) {
    if (Registry::gone) return nullptr;
    auto& r = registry();
    std::shared_ptr<const ServedImage> found;
    if (key.bytes) {
        if (auto it = r.byBytes.find(key.bytes.get()); it != r.byBytes.end()) found = it->second.lock();
    } else if (auto it = r.byPath.find(key.path); it != r.byPath.end()) {
        found = it->second.lock();
    }
    // An image from an earlier channel counts as absent, so the caller serves the content again
    // and keep() overwrites the entry.
    return found && found->servedBy(channel) ? found : nullptr;
}

std::shared_ptr<const ServedImage> ServedImage::keep(Key key, const std::shared_ptr<DeviceChannel>& channel, ServedMedia media) {
    std::shared_ptr<const ServedImage> image(new ServedImage(key, channel, std::move(media)));
    if (Registry::gone) return image;
    auto& r = registry();
    if (key.bytes) r.byBytes[key.bytes.get()] = image;
    else r.byPath[key.path] = image;
    return image;
}

std::shared_ptr<const ServedImage> ServedImage::ofBytes(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes) {
    auto channel = deviceChannel();
    if (!channel || !bytes) return nullptr;
    Key key{bytes, {}};
    if (auto found = find(key, channel)) return found;
    auto type = pictureContentType(*bytes);
    // Bytes of another type are registered too, with empty media, so later requests find that
    // answer without a new check while the image lives.
    if (type.empty()) return keep(std::move(key), channel, ServedMedia());
    return keep(std::move(key), channel, channel->serveBytes(bytes, std::string(type)));
}

std::shared_ptr<const ServedImage> ServedImage::ofFile(const std::string& path) {
    auto channel = deviceChannel();
    if (!channel || path.empty()) return nullptr;
    Key key{nullptr, path};
    if (auto found = find(key, channel)) return found;
    // Sixteen bytes cover the longest check, WebP's, which ends at byte 11. gcount() tells how
    // many were read: a file that does not open gives 0, so an empty head and no type.
    std::array<std::uint8_t, 16> head{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    auto type = pictureContentType(std::span(head.data(), static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0))));
    ServedMedia media;
    try {
        if (!type.empty()) media = channel->serveFile(path, std::string(type));
    } catch (const std::exception&) {
        // Gone since it was read, or no regular file: a placeholder.
    }
    return keep(std::move(key), channel, std::move(media));
}

} // namespace zuno::ui

/*
 * Keeps the process-wide share target behind a mutex and wraps encoded pictures as files ready to
 * hand to it. The picture's type comes from its leading bytes, not from its name or a full decode.
 */
#include "platform/share/ShareTarget.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

namespace zuno::share {

namespace {

class NoShareTarget final : public ShareTarget {
public:
    Task<void> share(SharedFile) override {
        throw ShareError("nothing to share with");
        // Never reached, but it makes this a coroutine: the ShareError then comes out when the
        // task is awaited, not at the call.
        co_return;
    }
};

std::mutex gMutex;
std::shared_ptr<ShareTarget> gTarget;

bool startsWith(const std::vector<std::uint8_t>& b, std::size_t at, std::string_view magic) {
    // Keeps the comparison inside the data: "WEBP" at offset 8 needs at least 12 bytes.
    if (b.size() < at + magic.size()) return false;
    return std::equal(magic.begin(), magic.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char m, std::uint8_t c) { return static_cast<std::uint8_t>(m) == c; });
}

} // namespace

std::shared_ptr<ShareTarget> defaultShareTarget() {
    std::lock_guard lock(gMutex);
    if (!gTarget) return std::make_shared<NoShareTarget>();
    return gTarget;
}

void setDefaultShareTarget(std::shared_ptr<ShareTarget> target) {
    std::lock_guard lock(gMutex);
    gTarget = std::move(target);
}

SharedFile sharedPicture(std::shared_ptr<const std::vector<std::uint8_t>> bytes, const std::string& baseName) {
    struct Kind {
        std::size_t at;
        std::string_view magic;
        const char* type;
        const char* extension;
    };
    static const std::array<Kind, 5> kinds{{
        {0, "\xFF\xD8\xFF", "image/jpeg", ".jpg"},
        {0, "\x89PNG\r\n\x1A\n", "image/png", ".png"},
        {0, "GIF87a", "image/gif", ".gif"},
        {0, "GIF89a", "image/gif", ".gif"},
        {8, "WEBP", "image/webp", ".webp"},
    }};
    // The answer for unknown data, which a matching signature below overwrites; null bytes come
    // back with it too.
    SharedFile file{std::move(bytes), "application/octet-stream", baseName + ".bin"};
    if (!file.bytes) return file;
    for (const auto& k : kinds) {
        // WebP is "RIFF" <size> "WEBP".
        if (k.at == 8 && !startsWith(*file.bytes, 0, "RIFF")) continue;
        if (startsWith(*file.bytes, k.at, k.magic)) {
            file.contentType = k.type;
            file.fileName = baseName + k.extension;
            break;
        }
    }
    return file;
}

} // namespace zuno::share

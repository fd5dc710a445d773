/*
 * Answers whether picture bytes decode, from a list of recent answers shared by all callers. A
 * miss is decoded outside the lock, stored at the front, and the oldest entries go once the budget
 * is exceeded. Failures are stored too, so bad bytes are not decoded on each redraw.
 */
#include "app/Conversation/Bubbles/PictureCache.hpp"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <string_view>

#include "platform/media/Image.hpp"

namespace zuno {

namespace {

constexpr std::uint64_t kMaxPixels = 40'000'000;
constexpr std::size_t kBudgetBytes = 48u << 20;

struct Entry {
    std::size_t hash = 0;
    std::shared_ptr<const Bytes> bytes;
    // None records that the bytes were tried and did not decode.
    std::optional<PixelSize> size;
};

std::mutex gMutex;
std::list<Entry> gEntries;  // most recent first
// The sum of the entries' byte sizes; guarded by gMutex, as is the list.
std::size_t gBytes = 0;

std::size_t hashOf(ByteView b) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

} // namespace

std::optional<Picture> decodePicture(ByteView bytes) {
    if (bytes.empty()) return std::nullopt;
    const std::size_t h = hashOf(bytes);
    {
        std::lock_guard lock(gMutex);
        for (auto it = gEntries.begin(); it != gEntries.end(); ++it) {
            // The hash only rules entries out quickly; equal content decides.
            if (it->hash != h || it->bytes->size() != bytes.size() ||
                std::memcmp(it->bytes->data(), bytes.data(), bytes.size()) != 0)
                continue;
            gEntries.splice(gEntries.begin(), gEntries, it);
            if (!it->size) return std::nullopt;
            return Picture{it->bytes, *it->size};
        }
    }
    Entry e{h, std::make_shared<const Bytes>(bytes.begin(), bytes.end()), std::nullopt};
    if (auto image = media::decodeImage(bytes, kMaxPixels)) e.size = PixelSize{image->width, image->height};
    std::optional<Picture> result;
    // Taken before the entry is moved into the list.
    if (e.size) result = Picture{e.bytes, *e.size};
    std::lock_guard lock(gMutex);
    gBytes += e.bytes->size();
    gEntries.push_front(std::move(e));
    // The newest entry stays even if it alone exceeds the budget.
    while (gBytes > kBudgetBytes && gEntries.size() > 1) {
        gBytes -= gEntries.back().bytes->size();
        gEntries.pop_back();
    }
    return result;
}

} // namespace zuno

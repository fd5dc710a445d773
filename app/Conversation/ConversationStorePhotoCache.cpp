// The photo of a message in one size: memory, then the disk cache, then the server. Cached
// entries are keyed by message and the size letter asked for.
#include <fstream>

#include "app/Conversation/Bubbles/ChatMediaFetcher.hpp"
#include "app/Conversation/ConversationStore.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/Image.hpp"

namespace zuno {

namespace {

// The dash ends the id, so message 42 in size "x" is "42-x" and a search for "42-" cannot match
// message 420.
std::string cacheKey(std::int64_t messageID, const std::string& sizeType) { return std::to_string(messageID) + "-" + sizeType; }

bool decodes(ByteView bytes) { return media::decodeImage(bytes).has_value(); }

} // namespace

std::filesystem::path ConversationStore::photoCacheDirectory() { return paths::cacheRoot() / "ZunoraPhotoCache"; }

// Turns a key into its file path, so "42-a/b" becomes "42-a_b.jpg". The id and dash pass through
// unchanged, which lets dropCachedPhotos find the files by prefix.
std::filesystem::path ConversationStore::photoCacheURL(const std::string& cacheKey) {
    std::string name = cacheKey;
    // A size letter comes from the server: nothing in it may leave the cache directory.
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (name == "." || name == "..") name = "_";
    return photoCacheDirectory() / (name + ".jpg");
}

std::optional<Bytes> ConversationStore::cachedPhotoFromDisk(const std::string& cacheKey) const {
    std::ifstream in(photoCacheURL(cacheKey), std::ios::binary);
    if (!in) return std::nullopt;
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A damaged file counts as a miss, so fetchPhoto downloads the picture again and writes over
    // it.
    if (!decodes(data)) return std::nullopt;
    return data;
}

void ConversationStore::cachePhotoToDisk(const Bytes& data, const std::string& cacheKey) {
    try {
        paths::ensurePrivateDirectory(photoCacheDirectory());
        paths::writeFileAtomically(photoCacheURL(cacheKey),
                                   std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (const std::exception&) {
        // The picture stays in memory; the next store downloads it again.
    }
}

// Removes every cached size of one message from memory and disk.
void ConversationStore::dropCachedPhotos(std::int64_t messageID) {
    const std::string prefix = std::to_string(messageID) + "-";
    // The map is ordered by key, so all entries with this prefix sit together from lower_bound on
    // and the walk stops at the first other key.
    for (auto it = photoMemoryCache_.lower_bound(prefix); it != photoMemoryCache_.end() && it->first.starts_with(prefix);)
        it = photoMemoryCache_.erase(it);
    // With an error code, a cache directory that does not exist yet ends the loop at once instead
    // of throwing.
    std::error_code ec;
    for (std::filesystem::directory_iterator dir(photoCacheDirectory(), ec), end; !ec && dir != end; dir.increment(ec)) {
        const std::string name = dir->path().filename().string();
        if (name.starts_with(prefix)) {
            std::error_code ignored;
            std::filesystem::remove(dir->path(), ignored);
        }
    }
}

// Gives nothing when the message is deleted, unknown or without sizes, when there is no client, or
// when the download fails or does not decode; callers see no exception from the download.
Task<std::optional<Bytes>> ConversationStore::fetchPhoto(std::int64_t messageID, std::string sizeType) {
    // Holds the store alive while the download is awaited.
    auto self = shared_from_this();
    const std::string key = cacheKey(messageID, sizeType);
    // A message burnt after reading (or deleted here) shows nothing any more.
    if (auto index = indexOfMessage(messageID); index && messages_.get()[*index].locallyDeleted) co_return std::nullopt;
    if (auto hit = photoMemoryCache_.find(key); hit != photoMemoryCache_.end()) co_return hit->second;
    if (auto disk = cachedPhotoFromDisk(key)) {
        photoMemoryCache_[key] = *disk;
        co_return disk;
    }
    auto client = zunoClient_;
    if (!client) co_return std::nullopt;
    auto index = indexOfMessage(messageID);
    if (!index) co_return std::nullopt;
    const auto& sizes = messages_.get()[*index].photoSizes;
    if (!sizes || sizes->empty()) co_return std::nullopt;
    // The first size stands in when none has the requested letter. The result is still cached
    // under the requested letter, so the next request for it hits the cache.
    const PhotoSizeRef* rendition = &sizes->front();
    for (const auto& s : *sizes)
        if (s.type == sizeType) {
            rendition = &s;
            break;
        }
    // Reference and key are copied out before the wait: the message list may change meanwhile,
    // which would leave sizes and rendition dangling.
    const std::string objectRef = rendition->objectRef;
    Bytes contentKey = rendition->contentKey;
    Bytes data;
    try {
        auto fetcher = makeChatMediaFetcher(client);
        data = co_await fetcher->fetch(objectRef, std::move(contentKey));
    } catch (const std::exception& e) {
        logLine(std::string("[UITEST] fetchPhoto failed: ") + escapeForLog(e.what()));
        co_return std::nullopt;
    }
    // Checked before caching, so bytes that are not a picture enter neither memory nor disk.
    if (!decodes(data)) co_return std::nullopt;
    photoMemoryCache_[key] = data;
    cachePhotoToDisk(data, key);
    co_return data;
}

} // namespace zuno

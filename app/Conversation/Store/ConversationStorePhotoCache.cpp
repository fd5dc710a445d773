// The photo of a message in one size: memory, then the disk cache, then the server. Cached
// entries are keyed by message (and album position) and the size letter actually stored.
#include <fstream>

#include "app/Conversation/Bubbles/ChatMediaFetcher.hpp"
#include "app/Conversation/Bubbles/DecryptedMediaCache.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/Image.hpp"

namespace zuno {

namespace {

// The rendition of the size asked for, else the first one; none when there is none.
std::optional<PhotoSizeRef> renditionFor(const std::vector<PhotoSizeRef>& sizes, const std::string& sizeType) {
    if (sizes.empty()) return std::nullopt;
    for (const auto& s : sizes)
        if (s.type == sizeType) return s;
    return sizes.front();
}

bool decodes(ByteView bytes) { return media::decodeImage(bytes).has_value(); }

} // namespace

// Under the account's own cache folder: message ids repeat between accounts, so a shared folder
// would show one account's pictures to the next.
std::filesystem::path ConversationStore::photoCacheDirectory() const {
    return DecryptedMediaCache::directory(currentUserID_, "photos");
}

std::filesystem::path ConversationStore::photoCacheURL(const std::string& cacheKey) const {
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
    if (!decodes(data)) return std::nullopt;
    return data;
}

void ConversationStore::cachePhotoToDisk(const Bytes& data, const std::string& cacheKey) const {
    try {
        paths::ensurePrivateDirectory(photoCacheDirectory());
        paths::writeFileAtomically(photoCacheURL(cacheKey),
                                   std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (const std::exception&) {
        // The picture stays in memory; the next store downloads it again.
    }
}

void ConversationStore::dropCachedPhotos(std::int64_t messageID) {
    const std::string prefix = std::to_string(messageID) + "-";
    for (auto it = photoMemoryCache_.lower_bound(prefix); it != photoMemoryCache_.end() && it->first.starts_with(prefix);)
        it = photoMemoryCache_.erase(it);
    std::error_code ec;
    for (std::filesystem::directory_iterator dir(photoCacheDirectory(), ec), end; !ec && dir != end; dir.increment(ec)) {
        const std::string name = dir->path().filename().string();
        if (name.starts_with(prefix)) {
            std::error_code ignored;
            std::filesystem::remove(dir->path(), ignored);
        }
    }
}

void ConversationStore::dropDecryptedCopies(const ChatMessage& message) {
    dropCachedPhotos(message.id);
    if (message.voiceObjectRef) DecryptedMediaCache::remove(currentUserID_, "voice", *message.voiceObjectRef, "m4a");
    if (message.videoObjectRef) DecryptedMediaCache::remove(currentUserID_, "video", *message.videoObjectRef, "mp4");
}

Task<std::optional<Bytes>> ConversationStore::fetchPhoto(std::int64_t messageID, std::string sizeType) {
    return fetchCachedRendition(messageID, std::to_string(messageID) + "-", sizeType, [](const ChatMessage& m, const std::string& size) {
        return m.photoSizes ? renditionFor(*m.photoSizes, size) : std::nullopt;
    });
}

Task<std::optional<Bytes>> ConversationStore::fetchAlbumPhoto(std::int64_t messageID, std::size_t index, std::string sizeType) {
    return fetchCachedRendition(messageID, std::to_string(messageID) + "-" + std::to_string(index) + "-", sizeType,
                                [index](const ChatMessage& m, const std::string& size) -> std::optional<PhotoSizeRef> {
                                    if (!m.albumPhotos || index >= m.albumPhotos->size()) return std::nullopt;
                                    return renditionFor((*m.albumPhotos)[index].sizes, size);
                                });
}

Task<std::optional<Bytes>> ConversationStore::fetchCachedRendition(std::int64_t messageID, std::string keyPrefix, std::string sizeType,
                                                                   RenditionPicker pick) {
    auto self = shared_from_this();
    std::optional<PhotoSizeRef> rendition;
    if (auto index = indexOfMessage(messageID)) {
        const auto& message = messages_.get()[*index];
        // A message burnt after reading (or deleted here) shows nothing any more.
        if (message.locallyDeleted) co_return std::nullopt;
        rendition = pick(message, sizeType);
    }
    // Cached under the size actually stored, so a fallback rendition is never taken for the one asked.
    const std::string key = keyPrefix + (rendition ? rendition->type : sizeType);
    if (auto hit = photoMemoryCache_.find(key); hit != photoMemoryCache_.end()) co_return hit->second;
    if (auto disk = cachedPhotoFromDisk(key)) {
        photoMemoryCache_[key] = *disk;
        co_return disk;
    }
    auto client = zunoClient_;
    if (!client || !rendition) co_return std::nullopt;
    Bytes data;
    auto fetcher = makeChatMediaFetcher(client);
    // Made outside the try block: GCC destroys a temporary of an awaited expression there twice.
    auto fetching = fetcher->fetch(rendition->objectRef, rendition->contentKey);
    try {
        data = co_await std::move(fetching);
    } catch (const std::exception& e) {
        if constexpr (uiTestLogging) logLine(std::string("[UITEST] fetchPhoto failed: ") + escapeForLog(e.what()));
        co_return std::nullopt;
    }
    if (!decodes(data)) co_return std::nullopt;
    photoMemoryCache_[key] = data;
    cachePhotoToDisk(data, key);
    co_return data;
}

} // namespace zuno

#pragma once
#include <cstdint>
#include <optional>

namespace zuno {

// How urgently a download is wanted; orders only the queue's pending list. Comparison, equality
// and hashing go by the raw value.
enum class MediaDownloadPriority : std::int32_t {
    backgroundPrefetch = 0,
    preview = 1,
    visibleThumbnail = 2,
};

inline std::int32_t rawValue(MediaDownloadPriority p) { return static_cast<std::int32_t>(p); }

// None for a raw value outside the cases.
inline std::optional<MediaDownloadPriority> mediaDownloadPriority(std::int32_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<MediaDownloadPriority>(raw);
}

} // namespace zuno

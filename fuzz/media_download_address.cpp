// Server-supplied media addresses: the cache file extension taken from them must stay a plain
// name part, and the host written to the log a single line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Media/MediaDownloadQueue.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const std::string ext = zuno::MediaDownloadQueue::cacheExtension(url);
    if (ext.empty() || ext.size() > 8) __builtin_trap();
    for (const char c : ext)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) __builtin_trap();
    const std::string host = zuno::MediaDownloadQueue::hostForLog(url);
    if (host.empty()) __builtin_trap();
    for (const char c : host)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
    return 0;
}

#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno {

// Writes the app's own links, the ones the router reads.
struct PushDeepLinkFactory {
    PushDeepLinkFactory() = delete;
    static std::string chatURL(std::int64_t id);
    // An app id with characters a link path cannot hold is percent-encoded.
    static std::string miniURL(std::string_view appID);
};

} // namespace zuno

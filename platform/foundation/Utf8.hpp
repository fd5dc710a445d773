#pragma once
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Decodes UTF-8 leniently: each ill-formed sequence becomes U+FFFD, never fails.
std::string decodeUtf8Lenient(ByteView bytes);
inline std::string decodeUtf8Lenient(std::string_view s) {
    return decodeUtf8Lenient(ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}
bool isValidUtf8(ByteView bytes);
inline bool isValidUtf8(std::string_view s) {
    return isValidUtf8(ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

} // namespace zuno

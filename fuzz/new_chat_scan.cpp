// What the new-chat scanner reads is any text a QR code holds: its kind comes from the prefix
// alone, and a user id it finds reads back from the code made for it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/Conversation/List/NewChatRules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zuno::newChat;
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const auto kind = scannedCodeKind(payload);
    if ((kind == ScannedCodeKind::user) != payload.starts_with("zunora://user/")) __builtin_trap();
    if (kind == ScannedCodeKind::web && !payload.starts_with("http://") && !payload.starts_with("https://"))
        __builtin_trap();
    const auto id = parseUserID(payload);
    if (id && *id > 0 && parseUserID(myQRCodePayload(*id)) != id) __builtin_trap();
    return 0;
}
